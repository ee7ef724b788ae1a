#pragma once

#include <string>
#include <string_view>

namespace velmo {

// The toast document of a reminder (UTF-8 in, UTF-8 out): a "toast" with button styling whose generic binding
// holds the title and then the body. Text is escaped for XML; characters XML cannot carry are left out, so no
// title can break or extend the document.
std::string toastXml(std::string_view title, std::string_view body);

// `text` with &, <, >, " and ' as entities and the code points XML 1.0 forbids removed (UTF-8; invalid sequences
// are removed as well).
std::string xmlEscaped(std::string_view text);

} // namespace velmo
