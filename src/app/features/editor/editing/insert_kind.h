#pragma once

namespace velmo {

// What the editor asks the file pickers for: pictures only, or any files.
enum class InsertKind { image, file };

} // namespace velmo
