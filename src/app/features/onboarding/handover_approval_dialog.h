#pragma once

#include "core/api/api_records.h"
#include "core/system/liveness.h"
#include "core/ui/v_dialog.h"

#include <QCoroTask>
#include <QWidget>

namespace velmo {

class CodePanel;
class HandoverApproval;
class NotesSession;
class VButton;
class VNotice;

// The approval dialog's content for one pending key-handover request: who asks, the verification code to compare,
// a warning, and Deny / Approve. While an answer is being sent Deny is off and Approve spins; a failed answer
// shows an error notice and leaves both for another try; a sent answer closes the dialog.
class HandoverApprovalView : public QWidget {
  Q_OBJECT

public:
  HandoverApprovalView(NotesSession& session, HandoverPending request, VDialogCloser<bool> close,
                       QWidget* parent = nullptr);

  HandoverApproval& approval() const { return *approval_; }

private:
  void refresh();
  QCoro::Task<> answer(bool approving);

  HandoverApproval* approval_;
  VDialogCloser<bool> close_;
  CodePanel* code_;
  VNotice* error_;
  VButton* deny_;
  VButton* approve_;
  Liveness liveness_; // last member
};

// Opens the approval dialog (480 wide; only its buttons close it) and completes when it has closed: true when an
// answer reached the service.
QCoro::Task<bool> showHandoverApproval(QWidget* context, NotesSession& session, HandoverPending request);

} // namespace velmo
