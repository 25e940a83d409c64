// Every width at which the program cuts a text, in one place. A field of width N holds at
// most N characters; longer contents are cut silently.
#pragma once

#include <cstddef>

namespace width {

// Step record fields.
inline constexpr size_t kAction = 63;
inline constexpr size_t kOptions = 258;
inline constexpr size_t kTimeout = 259;
inline constexpr size_t kData = 259;
inline constexpr size_t kValue = 259;
inline constexpr size_t kCustom = 259;
inline constexpr size_t kOutputKind = 63;
inline constexpr size_t kOutputTarget = 259;
inline constexpr size_t kFailureMode = 63;
inline constexpr size_t kFailureTarget = 259;
inline constexpr size_t kMinTextBuffer = 4096;
// Numeric elements and attributes (status, indents, embedded file numbers, image, log) are
// read from at most this many characters.
inline constexpr size_t kNumberText = 259;

// Documents.
inline constexpr size_t kPath = 259;
inline constexpr size_t kProlog = 259;
inline constexpr int kDocumentSlots = 8;
inline constexpr int kMaxSteps = 100000;

// Catalogue.
inline constexpr size_t kCatalogueBuffer = 64 * 1024;
inline constexpr size_t kLookupName = 61;
inline constexpr size_t kCatalogueLine = 510;

// Settings defaults read at load.
inline constexpr size_t kDefaultSetting = 63;

// Step error text (handlers leave their failure reason here).
inline constexpr size_t kStepError = 4095;

// Settings: a text setting read from the settings file.
inline constexpr size_t kSettingText = 4095;

// Built-in tokens of the expansion.
inline constexpr size_t kStepFieldToken = 254;  // a step's text or comment ("{STEP n.text}")
inline constexpr size_t kFolderToken = 258;     // the current folder, Program Files, login name
inline constexpr size_t kShortDate = 62;        // the short date of {Today} and {Now}
inline constexpr size_t kUserName = 254;

// Text functions.
inline constexpr size_t kColourName = 63;  // a colour text read as a name or RGB digits
inline constexpr size_t kLinkText = 254;   // the address part of a link tag

}  // namespace width
