// The window's layout: its smallest size holds every control whole and apart, and what room it
// gains goes to the lists (the attachment list among them) and the body. CTest runs this suite again at QT_SCALE_FACTOR 1.5 and 2.
#include <QGroupBox>
#include <QLayout>
#include <QProgressBar>
#include <cstdlib>

#include "app/window/ListGrid.h"
#include "app/window/ServerLoginBox.h"
#include "tests/app/window/FormFixture.h"

namespace {

// Its own name, which the runs at other scale factors pick.
class LayoutTest : public apptest::FormTest {};

// The visible controls placed directly in `parent`.
QList<QWidget*> VisibleChildren(QWidget* parent) {
    QList<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(parent)) shown << child;
    return shown;
}

// Every visible control of the window and of its groups: inside its parent, overlapping no
// sibling, and at least as large as it asks to be at its smallest (a text is never cut).
void ExpectNothingClippedOrOverlapping(QWidget* window) {
    QList<QWidget*> parents{window};
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) parents << group;
    for (QWidget* parent : parents) {
        const QList<QWidget*> children = VisibleChildren(parent);
        ASSERT_FALSE(children.isEmpty()) << parent->objectName().toStdString();
        for (int i = 0; i < children.size(); ++i) {
            const QWidget* child = children[i];
            const std::string name = child->objectName().toStdString();
            EXPECT_TRUE(parent->rect().contains(child->geometry())) << name;
            EXPECT_GE(child->width(), child->minimumSizeHint().width()) << name;
            EXPECT_GE(child->height(), child->minimumSizeHint().height()) << name;
            for (int j = i + 1; j < children.size(); ++j)
                EXPECT_FALSE(child->geometry().intersects(children[j]->geometry()))
                    << name << " and " << children[j]->objectName().toStdString();
        }
    }
}

void ShrinkToTheSmallest(QWidget* window) {
    window->resize(1, 1);
    QApplication::processEvents();
}

TEST_F(LayoutTest, RunsAtTheScaleFactorItWasStartedWith) {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    EXPECT_DOUBLE_EQ(form->devicePixelRatio(), factor ? std::atof(factor) : 1.0);
}

TEST_F(LayoutTest, TheSmallestSizeIsWhatTheLayoutNeeds) {
    ShrinkToTheSmallest(form.get());
    EXPECT_EQ(form->size(), form->layout()->totalMinimumSize());
    EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The lists still show both columns whole, and the window opens at this size.
    for (QTableView* grid : {form->grdTO, form->grdCC, form->grdBCC, form->gbxAttach->grdAttach})
        EXPECT_GE(grid->viewport()->width(), tvl::GridFirstColumnWidth + tvl::GridSecondColumnWidth)
            << grid->objectName().toStdString();
    tvl::T_ConfigForm fresh(prompts);
    EXPECT_EQ(fresh.size(), form->size());
}

// The window's sizes are in the desktop's own units, whatever its scale factor.
TEST_F(LayoutTest, AtItsSmallestTheWindowFitsASmallScreenWithItsPanel) {
    for (bool details : {false, true}) {
        form->pnlServerLogin->ShowDetails(details);
        ShrinkToTheSmallest(form.get());
        EXPECT_LE(form->width(), 1024) << details;
        EXPECT_LE(form->height(), 768 - 48) << details;
    }
}

TEST_F(LayoutTest, AtTheSmallestSizeNothingIsClippedOrOverlaps) {
    for (bool details : {false, true}) {
        form->pnlServerLogin->ShowDetails(details);
        ShrinkToTheSmallest(form.get());
        ExpectNothingClippedOrOverlapping(form.get());
        ExpectNothingClippedOrOverlapping(form->pnlServerLogin);
        if (details) ExpectNothingClippedOrOverlapping(form->pnlServerLogin->pnlDetails);
    }
}

TEST_F(LayoutTest, WhileSendingTheProgressBarAndItsCancelButtonFindRoomToo) {
    ShrinkToTheSmallest(form.get());
    form->prgSend->show();
    form->btnCancelSend->show();
    QApplication::processEvents();
    ExpectNothingClippedOrOverlapping(form.get());
}

TEST_F(LayoutTest, TheListsAndTheBodyTakeTheRoomTheWindowGains) {
    ShrinkToTheSmallest(form.get());
    QWidget* growing[] = {form->grdTO, form->grdCC, form->grdBCC, form->gbxAttach->grdAttach, form->memBodyText};
    QWidget* steady[] = {form->edtSubject, form->edtSMTPServer, form->btnExit};
    QList<QSize> before;
    for (QWidget* w : growing) before << w->size();
    QList<int> steadyHeights;
    for (QWidget* w : steady) steadyHeights << w->height();

    form->resize(form->size() + QSize(300, 300));
    QApplication::processEvents();
    for (int i = 0; i < std::ssize(growing); ++i) {
        EXPECT_GT(growing[i]->width(), before[i].width()) << growing[i]->objectName().toStdString();
        EXPECT_GT(growing[i]->height(), before[i].height()) << growing[i]->objectName().toStdString();
    }
    for (int i = 0; i < std::ssize(steady); ++i)
        EXPECT_EQ(steady[i]->height(), steadyHeights[i]) << steady[i]->objectName().toStdString();
    ExpectNothingClippedOrOverlapping(form.get());
}

}  // namespace
