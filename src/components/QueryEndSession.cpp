#include "components/QueryEndSession.h"

#include "core/Exception.h"
#include "platform/ui/Form.h"

TQueryEndSession::TQueryEndSession(TComponent* AOwner) : TComponent(AOwner) {
    if (AOwner) {
        FOwnerForm = dynamic_cast<TForm*>(AOwner);
        if (!FOwnerForm) throw EInvalidCast();
    }
    if (!FOwnerForm) throw Exception("Owner Must Be TForm");
    CheckOnlyOne();
    // Hooked in a designer as well: the query must be answered wherever the form lives.
    FHook = std::make_unique<TWindowHook>(FOwnerForm->Handle(),
                                          [this](TMessage& message) { SessionWndProc(message); });
}

// In the owner's teardown the window is gone already; the hook then leaves it alone.
TQueryEndSession::~TQueryEndSession() = default;

void TQueryEndSession::CheckOnlyOne() {
    int count = 0;
    for (int i = 0; i < FOwnerForm->ComponentCount(); ++i)
        if (dynamic_cast<TQueryEndSession*>(FOwnerForm->Components(i))) ++count;
    if (count > 1) throw Exception("Only 1 TQueryEndSession Per Form");
}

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
