// The window's keyboard letters (Alt and the underlined letter): one control each, and each
// list's buttons reach their own list.
#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

#include "app/window/ServerLoginBox.h"
#include "tests/app/window/FormFixture.h"

namespace {

using apptest::FormTest;

// Collects the text of every button, group box title and label, keeps the Alt letters that have
// one, and compares them to a fixed list of 22 letters.
TEST_F(FormTest, EveryMnemonicOnTheFormIsUnique) {
    QStringList texts;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) texts << b->text();
    for (QGroupBox* g : form->findChildren<QGroupBox*>()) texts << g->title();
    for (QLabel* l : form->findChildren<QLabel*>()) texts << l->text();
    QStringList letters;
    for (const QString& text : texts)
        if (const QKeySequence key = QKeySequence::mnemonic(text); !key.isEmpty()) letters << key.toString();
    // Sorting makes the result independent of the order findChildren returns and puts equal
    // letters next to each other for adjacent_find.
    letters.sort();
    const QStringList expected{"Alt+A", "Alt+B", "Alt+C", "Alt+D", "Alt+E", "Alt+F", "Alt+H",
                               "Alt+I", "Alt+K", "Alt+L", "Alt+M", "Alt+N", "Alt+O", "Alt+P",
                               "Alt+Q", "Alt+R", "Alt+S", "Alt+T", "Alt+U", "Alt+V", "Alt+W",
                               "Alt+X"};
    EXPECT_EQ(letters, expected);
    // adjacent_find returns end only if no two neighbours in the sorted list match, so no letter
    // is used twice.
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
}

// One row per list button: its Alt key, whether it opens the address dialog, and each list's
// expected names after the press, joined with spaces.
struct KeyCase {
    const char* name;
    Qt::Key key;
    bool opensDialog;  // the address dialog, answered with «新規» <new@example.jp>
    const char* toNames;
    const char* ccNames;
    const char* bccNames;
    // Lets gtest print a failing row by its name.
    friend void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }
};

class RowKey : public FormTest, public testing::WithParamInterface<KeyCase> {
protected:
    // Joins the list's display names with single spaces; an empty list gives an empty string.
    static QString Names(const tvl::TAddressTableModel& table) {
        QStringList names;
        for (int row = 0; row < table.Count(); ++row) names << table.MailName(row);
        return names.join(u' ');
    }
    // The three lists joined with '|', e.g. "To1|Cc1|Bcc1" after the test's appends, so a change
    // to any list shows up.
    QString State() const {
        return Names(*form->memTO) + u'|' + Names(*form->memCC) + u'|' + Names(*form->memBCC);
    }
};

// Each list starts with one entry; the key must change only its own list, as the row's expected
// state says.
TEST_P(RowKey, ActsOnItsOwnListOnly) {
    form->memTO->Append(QStringLiteral("To1"), QStringLiteral("to1@example.jp"));
    form->memCC->Append(QStringLiteral("Cc1"), QStringLiteral("cc1@example.jp"));
    form->memBCC->Append(QStringLiteral("Bcc1"), QStringLiteral("bcc1@example.jp"));
    form->activateWindow();
    // The keys go to the window, so it must be active first; ASSERT ends the test if it never is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Focus starts in the subject field, outside all three lists.
    form->edtSubject->setFocus();
    prompts.Answers = {true};  // the deletion's question
    // The handler fills in the name and address and clicks OK, so add appends 新規 and edit replaces
    // the entry; for ToEdit, "To1" becomes "新規".
    if (GetParam().opensDialog)
        apptest::WhenModal<tvl::T_EditMailAddress>([](tvl::T_EditMailAddress& d) {
            FormTest::Retype(d.edtMailName, QStringLiteral("新規"));
            FormTest::Retype(d.edtMailAddress, QStringLiteral("new@example.jp"));
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
    // The snapshot is taken after the handler is queued but before the key, so the poll sees only
    // the key's effect.
    const QString before = State();
    QTest::keyClick(form->edtSubject, GetParam().key, Qt::AltModifier);
    // A button pressed by its letter clicks a moment later.
    for (int tries = 0; tries < 200 && State() == before; ++tries) QTest::qWait(10);
    EXPECT_EQ(State(), QString::fromUtf8(GetParam().toNames) + u'|' + QString::fromUtf8(GetParam().ccNames) +
                           u'|' + QString::fromUtf8(GetParam().bccNames));
}

// Names each instance after its row, e.g. Letters/RowKey.ToAdd.
INSTANTIATE_TEST_SUITE_P(
    Letters, RowKey,
    testing::Values(KeyCase{"ToAdd", Qt::Key_A, true, "To1 新規", "Cc1", "Bcc1"},
                    KeyCase{"ToEdit", Qt::Key_E, true, "新規", "Cc1", "Bcc1"},
                    KeyCase{"ToDelete", Qt::Key_D, false, "", "Cc1", "Bcc1"},
                    KeyCase{"CcAdd", Qt::Key_I, true, "To1", "Cc1 新規", "Bcc1"},
                    KeyCase{"CcEdit", Qt::Key_M, true, "To1", "新規", "Bcc1"},
                    KeyCase{"CcDelete", Qt::Key_R, false, "To1", "", "Bcc1"},
                    KeyCase{"BccAdd", Qt::Key_B, true, "To1", "Cc1", "Bcc1 新規"},
                    KeyCase{"BccEdit", Qt::Key_U, true, "To1", "Cc1", "新規"},
                    KeyCase{"BccDelete", Qt::Key_K, false, "To1", "Cc1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The server entries' letters: a label's letter puts the focus in its field, a button's presses it.
TEST_F(FormTest, TheServerLettersReachTheirControls) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    tvl::TServerLoginBox& box = *form->pnlServerLogin;
    const std::pair<Qt::Key, QWidget*> focused[] = {
        {Qt::Key_T, box.cmbSecurity}, {Qt::Key_O, box.edtUser}, {Qt::Key_P, box.edtPassword}};
    // Focus is reset to the subject field before each key, so a field that already had focus
    // cannot pass by accident.
    for (const auto& [key, field] : focused) {
        form->edtSubject->setFocus();
        QTest::keyClick(form.get(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
    }
    // A button's letter clicks it as a mouse would, after a short press.
    QTest::keyClick(form.get(), Qt::Key_W, Qt::AltModifier);
    // Polls for up to 2000 ms, since the click comes only after the short press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.chkKeyring->isChecked(); }, 2000));
    QTest::keyClick(form.get(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.pnlDetails->isVisible(); }, 2000));
}

}  // namespace
