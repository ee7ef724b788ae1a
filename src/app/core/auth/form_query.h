#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace velmo {

using FormFields = QList<std::pair<QString, QString>>;

// application/x-www-form-urlencoded: unreserved characters stay, a space becomes "+", everything else is
// percent-encoded as UTF-8. Field order is kept.
QByteArray formEncode(const FormFields& fields);

// Splits a query (without the leading "?") into fields, turning "+" into a space and decoding percent escapes.
FormFields formDecode(QStringView query);

// The first value of `name`, if present.
std::optional<QString> formValue(const FormFields& fields, const QString& name);

} // namespace velmo
