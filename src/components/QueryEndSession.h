#pragma once
// A non-visual component that lets its owner form act when Windows asks whether the session
// may end: it runs OnMessage, or else the form's OnDestroy, and answers that the session may
// end. It works by replacing the form's window procedure, in a form designer too.
#include "platform/Win.h"

#include "platform/ui/Component.h"
#include "platform/ui/ObjectInstance.h"
#include "platform/ui/WindowHook.h"

#include <memory>

class TForm;

class TQueryEndSession : public TComponent {
public:
    // Throws EInvalidCast for an owner that is not a form, Exception for no owner or for a
    // second TQueryEndSession on one form.
    explicit TQueryEndSession(TComponent* AOwner);
    ~TQueryEndSession() override;

    // Called with the component as sender when the query arrives.
    TNotifyEvent OnMessage;

private:
    void SessionWndProc(TMessage& message);

    TForm* FOwnerForm = nullptr;
    std::unique_ptr<TWindowHook> FHook;
};
