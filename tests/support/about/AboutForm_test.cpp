/*
 * Tests the about dialog T_KLVGUICommonAboutForm after it is filled from a TKAboutForm component:
 * its size and widget positions, which parts hide, the web buttons, the close and Escape handling,
 * the font, and the texts that TKAboutForm::Execute puts on the form. ShownForm copies the
 * component's fields into the form directly and runs FormShow, so layout can be checked without a
 * modal loop. ExecuteAndInspect goes through the real modal Execute path, using a polling timer
 * that inspects the form and then closes it.
 */
#include "support/about/AboutForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "support/about/GUICommonAboutForm.h"

namespace klv {
namespace {

const QString kProductName = QStringLiteral("簡易メール送信ツール - タルヴェル");

// The form as Execute fills it from the component, shown so that its layout takes effect.
class ShownForm : public T_KLVGUICommonAboutForm {
public:
    // The F fields are set before FormShow, which runs the layout. show() is needed because Qt
    // reports a child as visible only when its top-level window is shown too.
    explicit ShownForm(const TKAboutForm& about) {
        FInquiryURL = about.InquiryURL;
        FRegisterURL = about.RegisterURL;
        imgAppIcon->setPixmap(about.Picture);
        ApplyEnableRegSite(about.EnableRegSite);
        SetAppendixText(about.Appendix.join(QLatin1Char('\n')));
        FRegSiteButtonVisible = about.RegSiteButtonVisible;
        FContactButtonVisible = about.ContactButtonVisible;
        FWidth = about.Width;
        FProductName = about.ProductName;
        FProductVersion = about.ProductVersion;
        FCompanyName = about.CompanyName;
        FCopyright = about.Copyright;
        FormShow();
        show();
    }
    // Records each address instead of opening it, so clicking the web buttons in a test opens
    // nothing and can be checked afterwards.
    void OpenWebPage(const QString& address) override { opened.append(address); }
    QStringList opened;
};

// Gives the four texts only; the picture, appendix, width, button flags and both web addresses
// keep the component's defaults, and the web-button test expects those default addresses.
TKAboutForm MainWindowAbout() {
    TKAboutForm about;
    about.ProductName = kProductName;
    about.ProductVersion = QStringLiteral("1.1.0.0");
    about.CompanyName = QStringLiteral("Tarvelle Project");
    about.Copyright = QStringLiteral("Copyright (C) 2026 Tarvelle Project");
    return about;
}

// With no picture and no appendix the form is 500 by 107, the icon and memo are hidden, the labels
// start at x 12 and every button starts at x 340.
TEST(AboutFormLayout, MainWindowInstanceHidesIconAndMemo) {
    ShownForm form(MainWindowAbout());
    EXPECT_EQ(form.windowTitle(), kProductName + QStringLiteral(" のバージョン情報"));
    EXPECT_EQ(form.lblProductVersion->text(), QStringLiteral("1.1.0.0"));
    EXPECT_EQ(form.size(), QSize(500, 107));
    EXPECT_FALSE(form.memAppendix->isVisible());
    EXPECT_FALSE(form.imgAppIcon->isVisible());
    for (QLabel* label : {form.lblProductName, form.lblProductVersion, form.lblCompanyName,
                          form.lblCopyright})
        EXPECT_EQ(label->x(), 12) << label->text().toStdString();
    EXPECT_EQ(form.lblCopyright->y(), 72);
    EXPECT_TRUE(form.lblProductName->font().bold());
    for (QPushButton* button : {form.btnClose, form.btnJumpToUserRegSite, form.btnContactSite}) {
        EXPECT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        EXPECT_EQ(button->geometry().left(), 340);
    }
    EXPECT_EQ(form.btnContactSite->y(), 72);
}

// The first appendix is only blanks, an empty line and a tab, so the memo stays hidden and the
// height stays 107. The second has one line of text, so the memo shows at y 108 and the form grows
// to 220. The empty lines around that text are dropped.
TEST(AboutFormLayout, BlankAppendixHidesMemoTextKeepsIt) {
    TKAboutForm about = MainWindowAbout();
    about.Appendix = {QStringLiteral("  "), QString(), QStringLiteral("\t")};
    {
        ShownForm form(about);
        EXPECT_FALSE(form.memAppendix->isVisible());
        EXPECT_EQ(form.height(), 107);
    }
    about.Appendix = {QString(), QStringLiteral("  注記　"), QString()};
    ShownForm form(about);
    EXPECT_TRUE(form.memAppendix->isVisible());
    EXPECT_EQ(form.height(), 220);
    EXPECT_EQ(form.memAppendix->geometry(), QRect(12, 108, 475, 99));
    // Blanks go, the full-width space is text.
    EXPECT_EQ(form.memAppendix->toPlainText(), QStringLiteral("注記　"));
    EXPECT_TRUE(form.memAppendix->isReadOnly());
    EXPECT_EQ(form.memAppendix->focusPolicy(), Qt::NoFocus);
}

// The 48-pixel icon at x 12 pushes the labels to x 12 + 48 + 12 = 72.
TEST(AboutFormLayout, PictureKeepsLabelsBesideIt) {
    TKAboutForm about = MainWindowAbout();
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    about.Picture = picture;
    ShownForm form(about);
    EXPECT_TRUE(form.imgAppIcon->isVisible());
    EXPECT_EQ(form.imgAppIcon->geometry(), QRect(12, 12, 48, 48));
    EXPECT_EQ(form.lblProductName->x(), 72);
    EXPECT_EQ(form.lblCompanyName->pos(), QPoint(72, 52));
}

// An empty RegisterURL keeps the registration button visible but disables it; EnableRegSite false
// disables only that button and leaves the contact button enabled.
TEST(AboutFormLayout, RegistrationButtonEnabling) {
    TKAboutForm about = MainWindowAbout();
    about.RegisterURL.clear();
    {
        ShownForm form(about);
        EXPECT_TRUE(form.btnJumpToUserRegSite->isVisible());
        EXPECT_FALSE(form.btnJumpToUserRegSite->isEnabled());
    }
    about = MainWindowAbout();
    about.EnableRegSite = false;
    ShownForm form(about);
    EXPECT_FALSE(form.btnJumpToUserRegSite->isEnabled());
    EXPECT_TRUE(form.btnContactSite->isEnabled());
}

struct ButtonCase {
    const char* name;
    bool regSiteVisible;
    bool contactVisible;
    int contactTop;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class AboutFormButtons : public testing::TestWithParam<ButtonCase> {};

// The registration button always stays at y 40. The contact button moves up into that place only
// when it is shown and the registration button is hidden; otherwise it stays at 72.
TEST_P(AboutFormButtons, ContactButtonMovesUpOnlyIntoAFreePlace) {
    TKAboutForm about = MainWindowAbout();
    about.RegSiteButtonVisible = GetParam().regSiteVisible;
    about.ContactButtonVisible = GetParam().contactVisible;
    ShownForm form(about);
    EXPECT_EQ(form.btnJumpToUserRegSite->isVisible(), GetParam().regSiteVisible);
    EXPECT_EQ(form.btnContactSite->isVisible(), GetParam().contactVisible);
    EXPECT_EQ(form.btnContactSite->y(), GetParam().contactTop);
    EXPECT_EQ(form.btnJumpToUserRegSite->y(), 40);
}

INSTANTIATE_TEST_SUITE_P(, AboutFormButtons,
                         testing::Values(ButtonCase{"BothShown", true, true, 72},
                                         ButtonCase{"RegSiteHidden", false, true, 40},
                                         ButtonCase{"ContactHidden", true, false, 72},
                                         ButtonCase{"BothHidden", false, false, 72}),
                         [](const testing::TestParamInfo<ButtonCase>& info) {
                             return std::string(info.param.name);
                         });

// The 100 extra pixels move the buttons from x 340 to 440 and widen the memo from 475 to 575; the
// height of 220 comes from the appendix.
TEST(AboutFormLayout, WidthMovesButtonsAndStretchesMemo) {
    TKAboutForm about = MainWindowAbout();
    about.Width = 600;
    about.Appendix = {QStringLiteral("注記")};
    ShownForm form(about);
    EXPECT_EQ(form.size(), QSize(600, 220));
    EXPECT_EQ(form.btnClose->geometry(), QRect(440, 8, 147, 25));
    EXPECT_EQ(form.memAppendix->geometry(), QRect(12, 108, 575, 99));
}

// Each web button hands the form's address to OpenWebPage, in the order clicked, and Close hides
// the form.
TEST(AboutFormWebButtons, OpenTheirAddressesAndCloseCloses) {
    ShownForm form(MainWindowAbout());
    form.btnJumpToUserRegSite->click();
    form.btnContactSite->click();
    EXPECT_EQ(form.opened, (QStringList{QStringLiteral("https://tarvelle.example/register"),
                                        QStringLiteral("https://tarvelle.example/inquiry")}));
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
}

// Besides the expected family and a 12-pixel size, every character of the title and button
// captions must have a glyph in that font; a failure names the text and the code point in hex.
TEST(AboutFormFonts, JapaneseTextsHaveGlyphs) {
    ShownForm form(MainWindowAbout());
    EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 12);
    const QFontMetrics metrics(form.font());
    for (const QString& text : {form.windowTitle(), form.btnClose->text(),
                                form.btnJumpToUserRegSite->text(), form.btnContactSite->text()})
        for (QChar ch : text)
            EXPECT_TRUE(metrics.inFont(ch)) << text.toStdString() << " U+" << std::hex
                                            << unsigned{ch.unicode()};
}

// Runs Execute and, once its modal form is up, hands it to inspect and presses Escape on it.
// Returns whether a form came up at all; a bounded timer ends a wait that never does.
template <typename Inspect>
bool ExecuteAndInspect(const TKAboutForm& about, Inspect inspect) {
    // Written only inside the timer callback, so it stays false when no form comes up.
    bool seen = false;
    QTimer poll;
    // At 10 ms a tick, 200 tries bound the wait to about two seconds.
    int triesLeft = 200;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = dynamic_cast<T_KLVGUICommonAboutForm*>(QApplication::activeModalWidget());
        // Polls again while no modal about form is up and tries remain; on the last try the timer
        // stops even without a form.
        if (!form && --triesLeft > 0) return;
        poll.stop();
        if (!form) {
            QApplication::closeAllWindows();  // whatever did come up must not block the test
            return;
        }
        seen = true;
        inspect(*form);
        // sendEvent delivers Escape at once, so the form's visibility can be checked right after;
        // reject() still closes a form that ignored the key, so Execute returns.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form, &escape);
        if (form->isVisible()) {
            ADD_FAILURE() << "Escape left the form open";
            form->reject();
        }
    });
    poll.start(10);
    // Execute blocks in the modal loop, and the timer's callbacks run inside that loop.
    about.Execute();
    return seen;
}

// The two appendix lines are joined with a newline in the memo, and the appendix brings the form
// to 500 by 220.
TEST(AboutFormExecute, ShowsTheComponentsTextsAndEscapeCloses) {
    TKAboutForm about = MainWindowAbout();
    about.Appendix = {QStringLiteral("一行目"), QStringLiteral("二行目")};
    bool seen = ExecuteAndInspect(about, [&](T_KLVGUICommonAboutForm& form) {
        EXPECT_EQ(form.windowTitle(), kProductName + QStringLiteral(" のバージョン情報"));
        EXPECT_EQ(form.lblCompanyName->text(), about.CompanyName);
        EXPECT_EQ(form.lblCopyright->text(), about.Copyright);
        EXPECT_EQ(form.memAppendix->toPlainText(), QStringLiteral("一行目\n二行目"));
        EXPECT_EQ(form.size(), QSize(500, 220));
    });
    EXPECT_TRUE(seen);
}

// With UseVersionInfoFromFile the texts come from the program's own version block, so the
// ProductName set here does not appear; vfAllFormat writes the build number after the word
// "Build".
TEST(AboutFormExecute, TakesTextsFromTheVersionBlock) {
    TKAboutForm about;
    about.UseVersionInfoFromFile = true;
    about.ProductName = QStringLiteral("ignored");
    about.SetVersionFormat(vfAllFormat);
    bool seen = ExecuteAndInspect(about, [&](T_KLVGUICommonAboutForm& form) {
        EXPECT_EQ(form.windowTitle(), kProductName + QStringLiteral(" のバージョン情報"));
        EXPECT_EQ(form.lblProductName->text(), kProductName);
        EXPECT_EQ(form.lblProductVersion->text(), QStringLiteral("1.1.0 Build 0"));
        EXPECT_EQ(form.lblCompanyName->text(), QStringLiteral("Tarvelle Project"));
        EXPECT_EQ(form.lblCopyright->text(), QStringLiteral("Copyright (C) 2026 Tarvelle Project"));
    });
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace klv
