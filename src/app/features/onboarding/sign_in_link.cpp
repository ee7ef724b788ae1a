/*
 * Holds one sign-in address with its opened flag and signals listeners when either is offered or
 * cleared.
 */
#include "features/onboarding/sign_in_link.h"

namespace velmo {

SignInLink& SignInLink::instance() {
  static auto* link = new SignInLink;
  return *link;
}

SignInLink::SignInLink(QObject* parent) : QObject(parent) {}

void SignInLink::offer(const QUrl& url, bool opened) {
  url_ = url;
  opened_ = opened;
  emit changed();
}

void SignInLink::clear() {
  // With no address there is nothing to announce, so repeated clears do not trigger refreshes.
  if (url_.isEmpty()) return;
  url_.clear();
  opened_ = false;
  emit changed();
}

} // namespace velmo
