/*
 * Tests the session-end hook through messages sent to the fixture's form: which handler a session
 * query runs, what the sender gets back, and that the hook stays active in design mode. The form
 * itself refuses with 0, so an answer of 1 shows that the hook replaced it, while the form's log
 * shows that it was asked too. Tests that need a fresh form for each case stop the application at
 * the end of a round and make a new one at the next.
 */
#include "ComponentsFixture.h"

#include "core/Exception.h"
#include "platform/ui/ObjectInstance.h"

namespace {

using QueryEndSessionTest = ComponentsTest;

// The form itself refuses every query; the answer is 1 all the same.
TEST_F(QueryEndSessionTest, TheQueryRunsOnMessageOrElseTheFormsOnDestroyAndAnswersOne) {
    struct Case {
        const char* what;
        bool onMessage, onDestroy;
        int messageCalls, destroyCalls;
    };
    const Case cases[] = {
        {"OnMessage only", true, false, 1, 0},
        {"OnMessage beats OnDestroy", true, true, 1, 0},
        {"OnDestroy only", false, true, 0, 1},
        {"neither", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        if (!App) App = new TApplication();
        StartWithBoth();
        std::vector<TObject*> messageSenders, destroySenders;
        if (c.onMessage) Session->OnMessage = [&](TObject* s) { messageSenders.push_back(s); };
        // Set after the component was made: the form's handler is read at each query.
        if (c.onDestroy) Form->OnDestroy = [&](TObject* s) { destroySenders.push_back(s); };
        EXPECT_EQ(Send(WM_QUERYENDSESSION), 1) << c.what;
        EXPECT_EQ(Form->Log, std::vector<std::string>{"form"}) << c.what << ": the form answered first";
        // The count and the sender are checked at once: with messageCalls 1 the expected list is
        // one Session, with 0 it is empty.
        EXPECT_EQ(messageSenders, std::vector<TObject*>(c.messageCalls, Session)) << c.what;
        EXPECT_EQ(destroySenders, std::vector<TObject*>(c.destroyCalls, Session)) << c.what;
        EXPECT_EQ(Send(WM_ENDSESSION, 1), kFormEndSessionAnswer) << c.what;
        EXPECT_EQ(Send(kEchoMessage), kFormEchoAnswer) << c.what;
        EXPECT_EQ(messageSenders.size() + destroySenders.size(), size_t(c.messageCalls + c.destroyCalls))
            << c.what << ": only the query runs a handler";
        // The handler refers to vectors local to this round, so the form lets go of it before
        // teardown and can't run it while being destroyed.
        Form->OnDestroy = nullptr;
        StopApplication();
    }
}

TEST_F(QueryEndSessionTest, TheFormsOnDestroyIsReadAnewForEachQuery) {
    StartWithBoth();
    std::vector<int> ran;
    Form->OnDestroy = [&](TObject*) { ran.push_back(1); };
    Send(WM_QUERYENDSESSION);
    Form->OnDestroy = [&](TObject*) { ran.push_back(2); };
    Send(WM_QUERYENDSESSION);
    Form->OnDestroy = nullptr;
    // With neither handler set the third query still answers 1 and adds nothing to ran, which
    // stays at 1, 2.
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// An error in the handler ends the handling: the caller gets the error box and the form's answer.
TEST_F(QueryEndSessionTest, AHandlerThatRaisesLeavesTheFormsAnswer) {
    struct Case {
        const char* what;
        bool onMessage;
    };
    const Case cases[] = {{"OnMessage", true}, {"form's OnDestroy", false}};
    for (const auto& c : cases) {
        if (!App) App = new TApplication();
        StartWithBoth();
        Boxes.clear();
        auto raise = [](TObject*) { throw Exception("Unable to write to ORBU.INI"); };
        if (c.onMessage)
            Session->OnMessage = raise;
        else
            Form->OnDestroy = raise;
        EXPECT_EQ(Send(WM_QUERYENDSESSION), 0) << c.what;
        EXPECT_EQ(Boxes, std::vector<std::string>{"Unable to write to ORBU.INI"}) << c.what;
        Form->OnDestroy = nullptr;
        StopApplication();
    }
}

TEST_F(QueryEndSessionTest, DesignModeStillHooksTheForm) {
    WNDPROC own = nullptr;
    Start([&](TTestForm* form) {
        form->SetDesigning(true);
        // Read before either component exists, so this is the form's procedure without a hook, to
        // compare with the one in place after the design.
        own = reinterpret_cast<WNDPROC>(GetWindowLongA(form->Handle(), GWL_WNDPROC));
        Tray = new TTray(form);
        Session = new TQueryEndSession(form);
    });
    EXPECT_NE(CurrentProc(), own);
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore + 1) << "only the session-end hook";
    int queries = 0;
    Session->OnMessage = [&](TObject*) { ++queries; };
    EXPECT_EQ(Send(WM_QUERYENDSESSION), 1);
    EXPECT_EQ(queries, 1);
    StopApplication();
    EXPECT_EQ(ObjectInstancesInUse(), InstancesBefore);
    EXPECT_TRUE(Calls.empty());
}

}  // namespace
