// The action catalogue: every action the runner knows, with its family, icon, parameter
// kind and the output and failure-mode flags. The embedded catalogue text, the lookup and
// the packer's check all come from this one table.
#include "script/catalogue.h"

#include "base/str.h"

namespace catalogue {

namespace {
// Entries are grouped by family, 2 to 16 in rising order. catalogue_text starts a new block
// wherever the family changes, so an entry placed outside its group splits its family into two
// blocks. Each entry gives the name, family, icon, parameter kind, output flag, failure-mode flag
// and default step elements. Icons run from 101 to 317 in table order, every kind is -1, and Delay
// is the only entry with defaults; family 1 has no entries.
constexpr Action kTable[] = {
  // 1 Favorites

  // 2 Run
  {"Start", 2, 101, -1, true, true, nullptr},
  {"Kill Process", 2, 102, -1, false, true, nullptr},
  {"Launch Document", 2, 103, -1, true, true, nullptr},
  {"MS-DOS Command", 2, 104, -1, true, true, nullptr},
  {"Control Panel App", 2, 105, -1, false, false, nullptr},
  {"Manage AutoRuns", 2, 106, -1, true, true, nullptr},
  {"Start Service", 2, 107, -1, false, true, nullptr},
  {"Stop Service", 2, 108, -1, false, true, nullptr},
  {"Service Startup Type", 2, 109, -1, false, true, nullptr},
  {"Send Command", 2, 110, -1, false, false, nullptr},
  {"Call DLL Function", 2, 111, -1, true, false, nullptr},
  {"Call Script", 2, 112, -1, true, true, nullptr},

  // 3 Windows
  {"Use Window", 3, 113, -1, true, true, nullptr},
  {"Get Text", 3, 114, -1, true, true, nullptr},
  {"Set Text", 3, 115, -1, false, true, nullptr},
  {"Get Window Info", 3, 116, -1, true, true, nullptr},
  {"Move Window", 3, 117, -1, false, true, nullptr},
  {"Resize", 3, 118, -1, false, true, nullptr},
  {"Maximize", 3, 119, -1, false, true, nullptr},
  {"Minimize", 3, 120, -1, false, true, nullptr},
  {"Restore", 3, 121, -1, false, true, nullptr},
  {"Close Window", 3, 122, -1, false, true, nullptr},
  {"Set Window Style", 3, 123, -1, false, true, nullptr},
  {"Child Control Action", 3, 124, -1, false, true, nullptr},
  {"Minimize all Windows", 3, 125, -1, false, true, nullptr},
  {"Close all Windows", 3, 126, -1, false, true, nullptr},

  // 4 Keyboard
  {"Type", 4, 127, -1, false, false, nullptr},
  {"Text via Clipboard", 4, 128, -1, false, true, nullptr},
  {"Direct Window Entry", 4, 129, -1, false, true, nullptr},
  {"Block Input", 4, 130, -1, false, true, nullptr},
  {"Unblock Input", 4, 131, -1, false, true, nullptr},

  // 5 Menu
  {"Select Menu Item", 5, 132, -1, false, true, nullptr},
  {"Select System Menu", 5, 133, -1, false, true, nullptr},
  {"Show Popup Menu", 5, 134, -1, true, true, nullptr},

  // 6 Mouse
  {"Mouse Click", 6, 135, -1, false, true, nullptr},
  {"Move", 6, 136, -1, false, false, nullptr},
  {"Move to Window", 6, 137, -1, false, true, nullptr},
  {"Move to Image", 6, 138, -1, true, true, nullptr},
  {"Click on Image", 6, 139, -1, true, true, nullptr},
  {"Save Current Position", 6, 140, -1, false, false, nullptr},
  {"Return to Saved Position", 6, 141, -1, false, false, nullptr},

  // 7 Wait
  {"Delay", 7, 142, -1, false, false, "<timeout>1</timeout>"},
  {"Wait for Date/Time", 7, 143, -1, false, true, nullptr},
  {"Wait for Keypress", 7, 144, -1, false, true, nullptr},
  {"Wait for Typed Text", 7, 145, -1, false, true, nullptr},
  {"Wait for Mouse", 7, 146, -1, false, true, nullptr},
  {"Wait for Window", 7, 147, -1, false, true, nullptr},
  {"Wait for File", 7, 148, -1, false, true, nullptr},
  {"Wait for Folder", 7, 149, -1, false, true, nullptr},
  {"Wait for Pixel", 7, 150, -1, true, true, nullptr},
  {"Wait for Image", 7, 151, -1, true, true, nullptr},
  {"Wait for Clipboard", 7, 152, -1, false, true, nullptr},
  {"Wait for Screen Saver", 7, 153, -1, false, true, nullptr},
  {"Wait for Idle", 7, 154, -1, false, true, nullptr},
  {"Wait for Restart", 7, 155, -1, false, true, nullptr},

  // 8 User Prompts
  {"Display Message", 8, 156, -1, false, false, nullptr},
  {"Display Warning", 8, 157, -1, false, false, nullptr},
  {"Ask Yes/No Question", 8, 158, -1, true, true, nullptr},
  {"Input Value", 8, 159, -1, true, true, nullptr},
  {"Screen Message", 8, 160, -1, false, true, nullptr},
  {"Status Popup", 8, 161, -1, false, true, nullptr},
  {"Progress Bar Popup", 8, 162, -1, false, true, nullptr},
  {"Balloon Popup", 8, 163, -1, false, true, nullptr},
  {"Tray Icon", 8, 164, -1, false, true, nullptr},
  {"Display Image", 8, 165, -1, false, true, nullptr},
  {"Login Prompt", 8, 166, -1, true, true, nullptr},
  {"Select from List", 8, 167, -1, true, true, nullptr},
  {"Select File", 8, 168, -1, true, true, nullptr},
  {"Select Folder", 8, 169, -1, true, true, nullptr},
  {"Select Drive", 8, 170, -1, true, true, nullptr},
  {"Select Date", 8, 171, -1, true, true, nullptr},
  {"Custom Message", 8, 172, -1, true, true, nullptr},
  {"Custom Dialog", 8, 173, -1, true, true, nullptr},

  // 9 Files & Folders
  {"Read File", 9, 174, -1, true, true, nullptr},
  {"Read File Line", 9, 175, -1, true, true, nullptr},
  {"Write/Create File", 9, 176, -1, false, true, nullptr},
  {"Get File Info", 9, 177, -1, true, true, nullptr},
  {"Copy File", 9, 178, -1, false, true, nullptr},
  {"Move/Rename File", 9, 179, -1, false, true, nullptr},
  {"Delete File", 9, 180, -1, false, true, nullptr},
  {"Compare Files", 9, 181, -1, true, false, nullptr},
  {"Search in File", 9, 182, -1, true, true, nullptr},
  {"Find File", 9, 183, -1, true, true, nullptr},
  {"Change File Size", 9, 184, -1, false, true, nullptr},
  {"Split File", 9, 185, -1, false, true, nullptr},
  {"Create Folder", 9, 186, -1, false, true, nullptr},
  {"Copy Folder", 9, 187, -1, false, true, nullptr},
  {"Move/Rename Folder", 9, 188, -1, false, true, nullptr},
  {"Delete Folder", 9, 189, -1, false, true, nullptr},
  {"Set Current Directory", 9, 190, -1, false, true, nullptr},
  {"Set File Association", 9, 191, -1, false, true, nullptr},
  {"Map Drive", 9, 192, -1, false, true, nullptr},
  {"Map Drive Prompt", 9, 193, -1, false, true, nullptr},
  {"Create Shortcut", 9, 194, -1, false, true, nullptr},
  {"Create Adobe PDF", 9, 195, -1, false, true, nullptr},
  {"Count Files/Folders", 9, 196, -1, true, true, nullptr},
  {"Count File Lines", 9, 197, -1, true, true, nullptr},

  // 10 Excel
  {"Create Workbook", 10, 198, -1, false, true, nullptr},
  {"Open Workbook", 10, 199, -1, false, true, nullptr},
  {"Save Workbook", 10, 200, -1, false, true, nullptr},
  {"Close Workbook", 10, 201, -1, false, true, nullptr},
  {"Get Cell", 10, 202, -1, true, true, nullptr},
  {"Set Cell", 10, 203, -1, false, true, nullptr},
  {"Select Cell", 10, 204, -1, false, true, nullptr},
  {"Get Cell Format", 10, 205, -1, true, true, nullptr},
  {"Set Cell Format", 10, 206, -1, false, true, nullptr},

  // 11 Internet
  {"Start Browser", 11, 207, -1, false, true, nullptr},
  {"Start Email", 11, 208, -1, false, true, nullptr},
  {"Open a Web Page", 11, 209, -1, false, true, nullptr},
  {"Get Web Page Text", 11, 210, -1, true, true, nullptr},
  {"Extract Web Tag/Link", 11, 211, -1, true, true, nullptr},
  {"Download", 11, 212, -1, true, true, nullptr},
  {"HTTP Post", 11, 213, -1, true, true, nullptr},
  {"Check Email: POP3", 11, 214, -1, true, true, nullptr},
  {"Delete Email: POP3", 11, 215, -1, false, true, nullptr},
  {"Send Email: SMTP", 11, 216, -1, false, true, nullptr},
  {"Send Email: MAPI", 11, 217, -1, false, true, nullptr},
  {"Send Email: mailto", 11, 218, -1, false, true, nullptr},
  {"FTP File List", 11, 219, -1, true, true, nullptr},
  {"FTP Download", 11, 220, -1, true, true, nullptr},
  {"FTP Upload", 11, 221, -1, false, true, nullptr},
  {"FTP Delete File", 11, 222, -1, false, true, nullptr},
  {"FTP Create Folder", 11, 223, -1, false, true, nullptr},
  {"FTP Delete Folder", 11, 224, -1, false, true, nullptr},
  {"Ping IP Address", 11, 225, -1, false, true, nullptr},

  // 12 Data
  {"Execute SQL Query", 12, 226, -1, true, true, nullptr},
  {"Get Columns", 12, 227, -1, true, true, nullptr},
  {"Get Tables", 12, 228, -1, true, true, nullptr},
  {"Get Data Sources", 12, 229, -1, true, true, nullptr},
  {"Open Data Administrator", 12, 230, -1, true, true, nullptr},
  {"Read Registry", 12, 231, -1, true, true, nullptr},
  {"Write Registry", 12, 232, -1, false, true, nullptr},
  {"Copy Registry", 12, 233, -1, false, true, nullptr},
  {"Delete Registry", 12, 234, -1, false, true, nullptr},
  {"Read INI Data", 12, 235, -1, true, true, nullptr},
  {"Write INI Data", 12, 236, -1, false, true, nullptr},
  {"Delete INI Data", 12, 237, -1, false, true, nullptr},
  {"Encrypt Text", 12, 238, -1, true, false, nullptr},
  {"Decrypt Text", 12, 239, -1, true, false, nullptr},
  {"Sort", 12, 240, -1, true, false, nullptr},
  {"Binary Data", 12, 241, -1, true, false, nullptr},
  {"Get Length", 12, 242, -1, true, false, nullptr},
  {"Count Items", 12, 243, -1, true, false, nullptr},
  {"Find", 12, 244, -1, true, false, nullptr},
  {"Get Sub String", 12, 245, -1, true, false, nullptr},
  {"Mid String", 12, 246, -1, true, false, nullptr},
  {"Chop", 12, 247, -1, true, false, nullptr},
  {"Replace", 12, 248, -1, true, false, nullptr},
  {"Insert", 12, 249, -1, true, false, nullptr},
  {"Random Text", 12, 250, -1, true, false, nullptr},

  // 13 Loops & Flow
  {"Start 'For' Loop", 13, 251, -1, true, false, nullptr},
  {"Start 'While' Loop", 13, 252, -1, true, false, nullptr},
  {"Start Text Loop", 13, 253, -1, true, false, nullptr},
  {"Start Files Loop", 13, 254, -1, true, true, nullptr},
  {"Start File Line Loop", 13, 255, -1, true, true, nullptr},
  {"Start Folders Loop", 13, 256, -1, true, true, nullptr},
  {"Start Windows Loop", 13, 257, -1, true, true, nullptr},
  {"Start Dataset Loop", 13, 258, -1, true, true, nullptr},
  {"Start Registry Loop", 13, 259, -1, true, true, nullptr},
  {"Start Process Loop", 13, 260, -1, true, true, nullptr},
  {"Break out of Loop", 13, 261, -1, false, false, nullptr},
  {"NEXT LOOP", 13, 262, -1, false, false, nullptr},
  {"Label", 13, 263, -1, false, false, nullptr},
  {"GOTO Label", 13, 264, -1, false, true, nullptr},
  {"GOSUB Label", 13, 265, -1, false, true, nullptr},
  {"Return from GOSUB", 13, 266, -1, false, true, nullptr},
  {"Set Run Repeats", 13, 267, -1, false, false, nullptr},
  {"Exit Run", 13, 268, -1, false, false, nullptr},
  {"Exit Zelko Studio", 13, 269, -1, false, false, nullptr},

  // 14 IF
  {"IF Expression", 14, 270, -1, false, true, nullptr},
  {"IF Text", 14, 271, -1, false, true, nullptr},
  {"IF Variable", 14, 272, -1, false, true, nullptr},
  {"IF File Exists", 14, 273, -1, false, true, nullptr},
  {"IF Folder Exists", 14, 274, -1, false, true, nullptr},
  {"IF Window Exists", 14, 275, -1, false, true, nullptr},
  {"IF Key is Pressed", 14, 276, -1, false, true, nullptr},
  {"IF Caps Lock is On", 14, 277, -1, false, true, nullptr},
  {"IF Pixel Equals", 14, 278, -1, true, true, nullptr},
  {"IF Pixel is Visible", 14, 279, -1, true, true, nullptr},
  {"IF Image is Visible", 14, 280, -1, true, true, nullptr},
  {"IF Clipboard Contains", 14, 281, -1, false, true, nullptr},
  {"IF Internet", 14, 282, -1, false, true, nullptr},
  {"IF Registry Key Exists", 14, 283, -1, false, true, nullptr},
  {"IF Process is Running", 14, 284, -1, false, true, nullptr},
  {"ELSE", 14, 285, -1, false, false, nullptr},
  {"END IF", 14, 286, -1, false, false, nullptr},

  // 15 Hardware
  {"Recording", 15, 287, -1, false, true, nullptr},
  {"Processor (CPU) Details", 15, 288, -1, true, false, nullptr},
  {"Memory Details", 15, 289, -1, true, false, nullptr},
  {"Video Details", 15, 290, -1, true, false, nullptr},
  {"Storage Details", 15, 291, -1, true, false, nullptr},
  {"Operating System Details", 15, 292, -1, true, false, nullptr},
  {"Play Sound", 15, 293, -1, false, true, nullptr},
  {"Play Tone", 15, 294, -1, false, false, nullptr},
  {"Change Display Settings", 15, 295, -1, false, true, nullptr},
  {"Disable Screen Saver", 15, 296, -1, false, false, nullptr},
  {"Enable Screen Saver", 15, 297, -1, false, false, nullptr},
  {"Serial Port Send", 15, 298, -1, false, true, nullptr},
  {"Serial Port Receive", 15, 299, -1, true, true, nullptr},

  // 16 System
  {"Comment", 16, 300, -1, false, false, nullptr},
  {"Set Variable", 16, 301, -1, true, false, nullptr},
  {"Delete Variable", 16, 302, -1, true, false, nullptr},
  {"Increment Variable", 16, 303, -1, true, false, nullptr},
  {"Decrement Variable", 16, 304, -1, true, false, nullptr},
  {"Set Environment Variable", 16, 305, -1, false, true, nullptr},
  {"Set Step Delay", 16, 306, -1, false, false, nullptr},
  {"Zelko Setting Change", 16, 307, -1, false, false, nullptr},
  {"Write to Output", 16, 308, -1, false, false, nullptr},
  {"Write to Log", 16, 309, -1, false, false, nullptr},
  {"Set Clipboard Text", 16, 310, -1, false, true, nullptr},
  {"Paste Clipboard", 16, 311, -1, false, false, nullptr},
  {"Clear Clipboard", 16, 312, -1, false, true, nullptr},
  {"Image Capture", 16, 313, -1, true, false, nullptr},
  {"Logoff", 16, 314, -1, false, true, nullptr},
  {"Restart", 16, 315, -1, false, true, nullptr},
  {"Shutdown", 16, 316, -1, false, true, nullptr},
  {"Windows API", 16, 317, -1, true, true, nullptr},
};


// Counted over the whole table at compile time, so the static_asserts below can compare the result
// with the totals declared in catalogue.h.
constexpr size_t count_if_output() {
  size_t n = 0;
  for (const Action& a : kTable) n += a.has_output ? 1 : 0;
  return n;
}
// Counts the entries whose failure-mode flag is clear, the ones catalogue_text writes with "N~" in
// the sixth field.
constexpr size_t count_without_failure_mode() {
  size_t n = 0;
  for (const Action& a : kTable) n += a.has_failure_mode ? 0 : 1;
  return n;
}
// Adding or removing an entry stops the build here until kExpectedActions in catalogue.h is
// changed to the new count, so the table and that constant must always agree.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kExpectedActions);
// Flipping an output flag, or adding an entry that has one, also requires a change to
// kExpectedWithOutput; 86 of the 217 entries have the flag.
static_assert(count_if_output() == kExpectedWithOutput);
// The same holds for failure modes: 54 entries have none, and any change to that number must also
// be made in kExpectedWithoutFailureMode.
static_assert(count_without_failure_mode() == kExpectedWithoutFailureMode);
}  // namespace

// Callers see the table only through this pointer and kActionCount, which the assert above pins to
// 217. Indexes from 0 to kActionCount - 1 are valid and follow table order.
const Action* const kActions = kTable;
const size_t kActionCount = sizeof(kTable) / sizeof(kTable[0]);

// Indexed directly by family number, so slot 0 holds an empty name that no entry uses. Slot 1
// names a family that has no entries in the table, so no catalogue line carries family 1.
const char* const kFamilyNames[17] = {
  "", "Favorites", "Run", "Windows", "Keyboard", "Menu", "Mouse", "Wait", "User Prompts",
  "Files & Folders", "Excel", "Internet", "Data", "Loops & Flow", "IF", "Hardware", "System"};

// The text that lookup_action falls back on when no catalogue resource is found or the resource is
// empty. The entry Start becomes "Start~2~101~-1~@~#~" and Delay becomes
// "Delay~7~142~-1~N~N~<timeout>1</timeout>", each followed by CR LF.
std::string catalogue_text() {
  // The leading CR LF puts a line break before the first name. That lets both the index, which
  // only looks at text after each line break, and the text search for a line break, the name and
  // "~" reach the first entry like any other.
  std::string t = "\r\n";
  // -1 matches no family, so no blank line comes before the first entry; after that, each change
  // of family adds one CR LF, e.g. between Call Script (2) and Use Window (3). The index skips
  // these blank lines because a line break, not "~", ends them first.
  int family = -1;
  // Walks the exported kActions, which points at kTable, so the text lists the entries in table
  // order.
  for (size_t i = 0; i < kActionCount; ++i) {
    const Action& a = kActions[i];
    if (family != -1 && a.family != family) t += "\r\n";
    family = a.family;
    // The name is the whole first field, matched case-insensitively up to its "~", and no table
    // name holds "~" or a line break. Both the index and the text search keep only the first line
    // of a name, so of two names differing only in case, only the first is ever found.
    t += a.name;
    // Family, icon and kind are written as decimal text, and read_line reads each back as the
    // leading number of its field, so fields two to four must stay in this order.
    t += '~' + str::num(a.family) + '~' + str::num(a.icon) + '~' + str::num(a.kind) + '~';
    // read_line sets a flag only when its field starts with "@" or "#", so "N" reads as clear.
    // Writing it keeps the field present, so the defaults stay after the sixth "~".
    t += a.has_output ? "@~" : "N~";
    t += a.has_failure_mode ? "#~" : "N~";
    // The defaults run unquoted to the line end, and a null default leaves that field empty.
    // default_step completes Delay's defaults to
    // "<step><action>Delay</action><timeout>1</timeout></step>", adding the step element and the
    // action name they lack.
    if (a.defaults) t += a.defaults;
    // read_line stops at the first CR or LF and reads at most width::kCatalogueLine characters of
    // a line. The CR therefore never reaches the defaults, and a line longer than that limit loses
    // its tail.
    t += "\r\n";
  }
  // Only text is returned; the loader builds the index over it when the first lookup needs it, and
  // again after unload_catalogue.
  return t;
}

}  // namespace catalogue
