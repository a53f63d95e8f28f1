// Cancelling a send from the window: the button beside the progress bar drops the connection
// at any step before the end-of-data line, the box says the mail was not sent, and the window
// is idle again. From the end-of-data line on the button is disabled and the send ends as sent.
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/app/window/FormFixture.h"
#include "tests/app/window/LoopbackSmtp.h"

namespace {

using apptest::LoopbackSmtp;

const QString NotSent = QStringLiteral("送信を中止しました。メールは送信されていません。");

class CancelTest : public apptest::FormTest {
protected:
    QTemporaryDir dir;
    LoopbackSmtp server;

    // Saves the typed entries and answers Yes to sending them to the loopback server.
    void SaveAndSend() {
        form->edtSMTPPort->setValue(server.Port());
        prompts.SaveFileName = dir.filePath(QStringLiteral("cancel.def"));
        prompts.Answers = {true};
        QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    }

    // The box that ended the last send.
    QString Outcome() const { return prompts.Boxes.empty() ? QString() : prompts.Boxes.back().Text; }

    // The window as it is between sends.
    void ExpectIdle() const {
        EXPECT_FALSE(form->prgSend->isVisible());
        EXPECT_FALSE(form->btnCancelSend->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(form->acnSaveToFile->isEnabled());
        EXPECT_TRUE(form->acnExit->isEnabled());
    }
};

struct HeldCase {
    const char* name;
    const char* heldCommand;  // the server holds its reply to it
    Qt::Key key;              // pressed in place of a click (Key_unknown: clicked)
    Qt::KeyboardModifiers modifiers;
    friend void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }
};

class CancelWhileHeld : public CancelTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(CancelWhileHeld, DropsTheConnectionAndSaysTheMailWasNotSent) {
    FillSavable();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    bool shownAndEnabled = false;
    server.HoldReplyTo = GetParam().heldCommand;
    server.OnHold = [this, &shownAndEnabled] {
        shownAndEnabled = form->btnCancelSend->isVisible() && form->btnCancelSend->isEnabled();
        QTimer::singleShot(10, [this] {
            if (GetParam().key != Qt::Key_unknown)
                QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers);
            else
                QTest::mouseClick(form->btnCancelSend, Qt::LeftButton);
        });
    };
    SaveAndSend();

    EXPECT_TRUE(shownAndEnabled);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Kind, tvl::TBoxKind::Error);
    EXPECT_EQ(Outcome(), NotSent);
    EXPECT_TRUE(server.Data.empty());
    // The held command was the last: no other, and no QUIT, followed it.
    const std::size_t held = server.Commands.find(GetParam().heldCommand);
    ASSERT_NE(held, std::string::npos) << server.Commands;
    EXPECT_EQ(server.Commands.find("\r\n", held) + 2, server.Commands.size()) << server.Commands;
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CancelWhileHeld,
    testing::Values(HeldCase{"Ehlo", "EHLO", Qt::Key_unknown, {}},
                    HeldCase{"MailFrom", "MAIL FROM", Qt::Key_unknown, {}},
                    HeldCase{"RcptTo", "RCPT TO", Qt::Key_unknown, {}},
                    HeldCase{"Data", "DATA", Qt::Key_unknown, {}},
                    HeldCase{"RcptToByAltQ", "RCPT TO", Qt::Key_Q, Qt::AltModifier},
                    HeldCase{"RcptToByEscape", "RCPT TO", Qt::Key_Escape, Qt::NoModifier}),
    [](const auto& info) { return std::string(info.param.name); });

// The data of a large body goes out in pieces, events flowing between them: a cancel there
// stops it before its end-of-data line.
TEST_F(CancelTest, ACancelWhileTheDataGoesOutStopsItBeforeItsEndLine) {
    FillSavable();
    form->memBodyText->setPlainText(QString(70, u'x').append(u'\n').repeated(30000));
    bool clicked = false;
    QObject::connect(form->prgSend, &QProgressBar::valueChanged, form.get(), [&](int value) {
        if (value == 0 || clicked) return;
        clicked = true;
        QTimer::singleShot(0, [this] { QTest::mouseClick(form->btnCancelSend, Qt::LeftButton); });
    });
    SaveAndSend();

    EXPECT_TRUE(clicked);
    EXPECT_EQ(Outcome(), NotSent);
    EXPECT_TRUE(server.Data.empty());
    EXPECT_TRUE(server.Commands.ends_with("\r\nDATA\r\n")) << server.Commands;
    ExpectIdle();
}

TEST_F(CancelTest, OnceTheEndOfDataLineIsOutTheButtonIsDisabledAndTheMailIsSent) {
    FillSavable();
    bool shown = false;
    bool enabled = true;
    server.HoldReplyTo = ".";  // the 250 after the data comes late
    server.OnHold = [&] {
        shown = form->btnCancelSend->isVisible();
        enabled = form->btnCancelSend->isEnabled();
        QTimer::singleShot(10, [&] {
            QTest::mouseClick(form->btnCancelSend, Qt::LeftButton);
            server.Release();
        });
    };
    SaveAndSend();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(Outcome(), QStringLiteral("送信しました。"));
    EXPECT_TRUE(server.Data.ends_with("\r\n.\r\n"));
    EXPECT_TRUE(server.Commands.ends_with("\r\nQUIT\r\n")) << server.Commands;
    ExpectIdle();

    // The next send may be cancelled again.
    server.HoldReplyTo = "MAIL FROM";
    server.OnHold = [&] {
        enabled = form->btnCancelSend->isEnabled();
        QTimer::singleShot(10, [this] { QTest::mouseClick(form->btnCancelSend, Qt::LeftButton); });
    };
    SaveAndSend();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(prompts.Boxes.size(), 4u);
    EXPECT_EQ(Outcome(), NotSent);
    ExpectIdle();
}

}  // namespace
