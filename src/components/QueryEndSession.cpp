#include "components/QueryEndSession.h"

#include "components/OwnerForm.h"
#include "platform/ui/Form.h"

TQueryEndSession::TQueryEndSession(TComponent* AOwner) : TComponent(AOwner) {
    FOwnerForm = &components::SoleOwnerForm<TQueryEndSession>(AOwner, "TQueryEndSession");
    // Hooked in a designer as well: the query must be answered wherever the form lives.
    FHook = std::make_unique<TWindowHook>(FOwnerForm->Handle(),
                                          [this](TMessage& message) { SessionWndProc(message); });
}

// In the owner's teardown the window is gone already; the hook then leaves it alone.
TQueryEndSession::~TQueryEndSession() = default;

// Runs after the procedures installed before, with their answer in Result.
void TQueryEndSession::SessionWndProc(TMessage& message) {
    if (message.Msg != WM_QUERYENDSESSION) return;
    // A handler that raises leaves the earlier answer: the error goes on to the caller's box.
    if (OnMessage) {
        OnMessage(this);
    } else if (TNotifyEvent onDestroy = FOwnerForm->OnDestroy) {
        onDestroy(this);
    }
    // The session may end, whatever the form itself answered.
    message.Result = 1;
}
