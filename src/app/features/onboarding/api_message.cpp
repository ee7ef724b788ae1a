/*
 * Sorts a captured exception by rethrowing it: an ApiException gets a text chosen by its cause,
 * and whatever else arrives ends at the generic sentence.
 */
#include "features/onboarding/api_message.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"

namespace velmo {

QString apiMessage(const std::exception_ptr& error) {
  try {
    // Rethrowing a null pointer is undefined behaviour, so null skips to the generic text.
    if (error) std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (e.isNetwork()) {
      return velmo::tr(QStringLiteral("Нет связи с сервером. Проверьте интернет и повторите."),
                       QStringLiteral("Cannot reach the server. Check your connection and try again."));
    }
    if (e.status() == 401) {
      return velmo::tr(QStringLiteral("Сессия не принята сервером. Войдите снова."),
                       QStringLiteral("The server rejected the session. Sign in again."));
    }
    // A status of 500, for example, lands here and shows the exception's own message after the
    // prefix.
    return velmo::tr(QStringLiteral("Сервер ответил ошибкой: "), QStringLiteral("The server returned an error: ")) +
           e.message();
  } catch (...) {
  }
  return velmo::tr(QStringLiteral("Что-то пошло не так. Повторите попытку."),
                   QStringLiteral("Something went wrong. Please try again."));
}

} // namespace velmo
