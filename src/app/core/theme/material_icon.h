/*
 * Identifies glyphs of the icon font by number. A caller such as glyphIcon in velmo_style.cpp
 * takes an Icon and draws the string from text() in the font from VelmoFonts::icons, which turns
 * that one character into the picture. The constants are fixed at compile time, while Icon::named
 * searches a table loaded on its first call. Code 0 means no icon throughout, so a failed lookup
 * reaches the drawing code without a separate flag.
 */
#pragma once

#include <QString>
#include <QStringView>

namespace velmo {

// One glyph of the embedded Material Icons font, identified by its code point. A null icon draws nothing.
struct Icon {
  // One UTF-16 unit, so a code point above U+FFFF does not fit; the loader behind Icon::named
  // skips such entries.
  char16_t code = 0;

  constexpr bool isNull() const { return code == 0; }
  // Null needs its own branch: QString(QChar(0)) would be a string of length 1 holding a NUL, not
  // an empty one.
  QString text() const { return isNull() ? QString() : QString(QChar(code)); }
  friend constexpr bool operator==(Icon, Icon) = default;

  // The icon with the given Material name ("folder_open"); a null icon for an unknown name.
  static Icon named(QStringView name);
};

// The icons the kit itself uses and the ones screens need most; any other comes from Icon::named.
namespace icons {
// Nothing checks these values against the font's name list, so replacing the font file means
// comparing them again. They lie in Unicode's private use area (U+E000 to U+F8FF), where a code
// has a meaning only within a particular font.
inline constexpr Icon kSearch{0xe8b6};
inline constexpr Icon kWarning{0xf083}; // warning_amber: an outlined triangle
inline constexpr Icon kCheckCircle{0xe86c};
inline constexpr Icon kError{0xe000};
inline constexpr Icon kErrorOutline{0xe001};
inline constexpr Icon kInfo{0xe88e};
inline constexpr Icon kInfoOutline{0xe88f};
inline constexpr Icon kAdd{0xe145};
inline constexpr Icon kClose{0xe5cd};
inline constexpr Icon kDelete{0xe872};
inline constexpr Icon kDeleteOutline{0xe92e};
inline constexpr Icon kDeleteForever{0xe92b};
inline constexpr Icon kRestore{0xe8b3};
inline constexpr Icon kHistory{0xe889};
inline constexpr Icon kEdit{0xe3c9};
inline constexpr Icon kFolder{0xe2c7};
inline constexpr Icon kFolderOpen{0xe2c8};
inline constexpr Icon kDescription{0xe873};
inline constexpr Icon kNote{0xf040};
inline constexpr Icon kTaskAlt{0xe2e6};
inline constexpr Icon kCheck{0xe5ca};
inline constexpr Icon kSettings{0xe8b8};
inline constexpr Icon kLogout{0xe9ba};
inline constexpr Icon kLock{0xe897};
inline constexpr Icon kLockOpen{0xe898};
inline constexpr Icon kKey{0xe73c};
inline constexpr Icon kSync{0xe627};
inline constexpr Icon kSyncProblem{0xe629};
inline constexpr Icon kCloudDone{0xe2bf};
inline constexpr Icon kCloudOff{0xe2c1};
inline constexpr Icon kToday{0xe8df};
inline constexpr Icon kEvent{0xe878};
inline constexpr Icon kSchedule{0xe8b5};
inline constexpr Icon kFlag{0xe153};
inline constexpr Icon kMoreVert{0xe5d4};
inline constexpr Icon kMoreHoriz{0xe5d3};
inline constexpr Icon kMenu{0xe5d2};
inline constexpr Icon kArrowBack{0xe5c4};
// Both chevrons also serve as the toolkit's back and forward arrows, through
// VelmoStyle::standardIcon.
inline constexpr Icon kChevronRight{0xe5cc};
inline constexpr Icon kChevronLeft{0xe5cb};
inline constexpr Icon kExpandMore{0xe5cf};
inline constexpr Icon kExpandLess{0xe5ce};
inline constexpr Icon kAttachFile{0xe226};
inline constexpr Icon kImage{0xe3f4};
inline constexpr Icon kLink{0xe157};
inline constexpr Icon kNotifications{0xe7f4};
inline constexpr Icon kPerson{0xe7fd};
inline constexpr Icon kDevices{0xe1b1};
inline constexpr Icon kContentCopy{0xe14d};
inline constexpr Icon kVisibility{0xe8f4};
inline constexpr Icon kVisibilityOff{0xe8f5};
inline constexpr Icon kLanguage{0xe894};
inline constexpr Icon kPushPin{0xf10d};
inline constexpr Icon kInbox{0xe156};
inline constexpr Icon kCalendarToday{0xe935};
inline constexpr Icon kAlarm{0xe855};
inline constexpr Icon kOpenInNew{0xe89e};
inline constexpr Icon kRefresh{0xe5d5};
inline constexpr Icon kDownload{0xf090};
inline constexpr Icon kUpload{0xf09b};
inline constexpr Icon kComputer{0xe30a};
inline constexpr Icon kSmartphone{0xe32c};
inline constexpr Icon kShield{0xe9e0};
inline constexpr Icon kVerifiedUser{0xe8e8};
inline constexpr Icon kLabel{0xe893}; // label_outline: a tag
inline constexpr Icon kPrint{0xe8ad};
inline constexpr Icon kPictureAsPdf{0xe415};
} // namespace icons

} // namespace velmo
