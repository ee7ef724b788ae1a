#pragma once

#include "core/api/api_records.h"
#include "core/state/handover_approval.h"
#include "core/system/liveness.h"
#include "core/ui/v_dialog.h"

#include <QCoroTask>
#include <QWidget>
#include <utility>
#include <vector>

namespace velmo {

class CodePanel;
class NotesSession;
class VButton;
class VNotice;

// The approval dialog's content for one pending key-handover request: who asks, the verification code to compare
// (a placeholder until both devices' values are exchanged), a warning, and Deny / Approve (Approve only once the
// code shows). While an answer is being sent Deny is off and Approve spins; a failed answer shows an error notice
// and leaves both for another try; a sent answer closes the dialog. A request this device refuses (an outdated
// requester, a commitment that does not open) or that ended shows why, with only Close.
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
  VNotice* warning_;
  std::vector<std::pair<HandoverApproval::Phase, VNotice*>> refusals_; // shown in their phase only
  VNotice* error_;
  VButton* closeButton_;
  VButton* deny_;
  VButton* approve_;
  Liveness liveness_; // last member
};

// Opens the approval dialog (480 wide; only its buttons close it) and completes when it has closed: true when an
// answer reached the service.
QCoro::Task<bool> showHandoverApproval(QWidget* context, NotesSession& session, HandoverPending request);

} // namespace velmo
