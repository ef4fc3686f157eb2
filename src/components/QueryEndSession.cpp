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
    HWND wnd = FOwnerForm->Handle();
    FPrevWndProc = reinterpret_cast<WNDPROC>(GetWindowLongA(wnd, GWL_WNDPROC));
    FObjectInstance = MakeObjectInstance([this](TMessage& message) { SessionWndProc(message); });
    SetWindowLongA(wnd, GWL_WNDPROC, reinterpret_cast<LONG>(FObjectInstance));
}

TQueryEndSession::~TQueryEndSession() {
    // In the owner's teardown the owner is already cleared and its window gone: leave it alone.
    if (Owner() && FPrevWndProc)
        SetWindowLongA(FOwnerForm->Handle(), GWL_WNDPROC, reinterpret_cast<LONG>(FPrevWndProc));
    if (FObjectInstance) FreeObjectInstance(FObjectInstance);
    FPrevWndProc = nullptr;
    FObjectInstance = nullptr;
}

void TQueryEndSession::CheckOnlyOne() {
    int count = 0;
    for (int i = 0; i < FOwnerForm->ComponentCount(); ++i)
        if (dynamic_cast<TQueryEndSession*>(FOwnerForm->Components(i))) ++count;
    if (count > 1) throw Exception("Only 1 TQueryEndSession Per Form");
}

void TQueryEndSession::SessionWndProc(TMessage& message) {
    message.Result =
        CallWindowProcA(FPrevWndProc, FOwnerForm->Handle(), message.Msg, message.WParam, message.LParam);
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
