// Numbers shared by the module's resource script and the dialog code.
// Kept to plain #defines so that the resource compiler reads this file too.
#pragma once

#define ProgramIconId 100
#define SideBitmapId 101

// Start dialog (STARTDLG) and license dialog (LICENSEDLG).
#define StartDestination 101
#define StartBrowse 102
#define StartText 103
#define StartProgress 104
#define StartBitmap 105
#define LicenseText 101
#define LicenseBitmap 102

// Password prompt (GETPASSWORD1).
#define PasswordEdit 101
#define PasswordName 102

// Next-volume prompt (ASKNEXTVOL).
#define VolumeEdit 101
#define VolumeBrowse 102

// Replace prompt (REPLACEFILEDLG).
#define ReplaceName 101
#define ReplaceOldIcon 102
#define ReplaceNewIcon 103
#define ReplaceOldSize 104
#define ReplaceNewSize 105
#define ReplaceOldDate 106
#define ReplaceNewDate 107
#define ReplaceYesButton 108
#define ReplaceNoButton 109
#define ReplaceRenameButton 110
#define ReplaceYesAllButton 111
#define ReplaceNoAllButton 112
#define ReplaceCancelButton 113

// Rename prompt (RENAMEDLG).
#define RenameOld 101
#define RenameNew 102
