// Delete, Shortcut, SavePath and the temporary folder.
#include <filesystem>
#include <set>
#include <string>

#include "app/app_platform.h"
#include "app/app_test_support.h"
#include "app/delete_matches.h"
#include "app/saved_destination.h"
#include "app/shortcuts.h"
#include "common/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test runs inside its own scratch folder, entered as the current folder in SetUp. Members
// are destroyed in reverse order, so cwd puts the earlier current folder back before scratch is
// destroyed.
class InScratch : public AppTest {
 protected:
  ScratchFolder scratch;
  CwdGuard cwd;
  void SetUp() override {
    AppTest::SetUp();
    // Relative names given to DeleteMatches, PlanShortcut and the others resolve against the
    // scratch folder from here on; if entering fails, ASSERT_TRUE ends SetUp and the test does not
    // run.
    ASSERT_TRUE(PlatSetCurrentDir(scratch.path().string().c_str()));
  }
  std::string At(const std::string& name) { return scratch.file(name); }
  void File(const std::string& name) {
    // Parent folders come first, so "sub.tmp/inner.txt" gives a folder sub.tmp that holds a file.
    fs::create_directories(fs::path(At(name)).parent_path());
    ScratchFolder::Write(At(name), "x");
  }
  // What a folder holds: a file replaced whole must leave no temporary
  // file beside it.
  std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    // Only the folder's direct entries are listed; subfolders are not entered.
    for (const fs::directory_entry& e : fs::directory_iterator(At(folder)))
      names.insert(e.path().filename().string());
    return names;
  }
  fs::perms Permissions(const std::string& name) {
    // Masking with perms::all keeps the nine read, write and execute bits and drops set-uid,
    // set-gid and sticky, so tests compare against plain modes.
    return fs::status(At(name)).permissions() & fs::perms::all;
  }
};

using DeleteTest = InScratch;

// The mask is matched against the current folder's own entries only: sub.tmp goes with its
// content, while other/c.tmp stays because "other" itself does not match.
TEST_F(DeleteTest, MatchesFilesAndFoldersWithoutRecursion) {
  File("a.tmp");
  File("b.TMP");
  File("keep.txt");
  File("sub.tmp/inner.txt");  // a folder goes with its contents
  File("other/c.tmp");        // below the destination: not matched
  DeleteMatches("*.tmp");
  EXPECT_FALSE(ScratchFolder::Exists(At("a.tmp")));
  EXPECT_FALSE(ScratchFolder::Exists(At("sub.tmp")));
  EXPECT_TRUE(ScratchFolder::Exists(At("keep.txt")));
  EXPECT_TRUE(ScratchFolder::Exists(At("other/c.tmp")));
}

// A bare name removes a folder of that name. In "cache\\*.dat" the backslash separates the folder
// from the mask, so only cache's .dat files go and keep.txt beside them stays.
TEST_F(DeleteTest, ANamedFolderAndASubfolderMask) {
  File("old/x.txt");
  File("cache/1.dat");
  File("cache/2.dat");
  File("cache/keep.txt");
  DeleteMatches("old");
  DeleteMatches("cache\\*.dat");
  EXPECT_FALSE(ScratchFolder::Exists(At("old")));
  EXPECT_FALSE(ScratchFolder::Exists(At("cache/1.dat")));
  EXPECT_TRUE(ScratchFolder::Exists(At("cache/keep.txt")));
}

TEST_F(DeleteTest, ReadOnlyFilesAreDeletedToo) {
  File("locked.txt");
  // The file is left readable by its owner only, and DeleteMatches must still remove it.
  fs::permissions(At("locked.txt"), fs::perms::owner_read, fs::perm_options::replace);
  DeleteMatches("locked.txt");
  EXPECT_FALSE(ScratchFolder::Exists(At("locked.txt")));
}

// An empty mask and a mask without any match both leave the folder as it was.
TEST_F(DeleteTest, NothingMatchingIsNothingDone) {
  File("keep.txt");
  DeleteMatches("*.none");
  DeleteMatches("");
  EXPECT_TRUE(ScratchFolder::Exists(At("keep.txt")));
}

// The aside name is the full name plus ".N.tmp" with a free N: .0.tmp exists here, so the result
// is busy.dll.1.tmp.
TEST_F(DeleteTest, AsideNamesTakeTheNextFreeNumber) {
  File("busy.dll");
  File("busy.dll.0.tmp");
  char aside[NameSize];
  ASSERT_TRUE(FreeAsideName(At("busy.dll").c_str(), aside));
  EXPECT_EQ(std::string(aside), At("busy.dll") + ".1.tmp");
}

// A name ending in ".lnk" in any case has that ending replaced by the platform's extension, and on
// a platform whose extension is .lnk it stays exactly as given. A name already ending in the
// extension is not extended twice, and "v1.2" keeps ".2" and gets the extension appended.
TEST(ShortcutNames, ExtensionAppendedOrPutInPlaceOfLnk) {
  char out[NameSize];
  std::string ext = ShortcutExtension();
  ShortcutFileName("My App", out, sizeof out);
  EXPECT_EQ(std::string(out), "My App" + ext);
  ShortcutFileName("Tool.LNK", out, sizeof out);
  EXPECT_EQ(std::string(out), ext == ".lnk" ? "Tool.LNK" : "Tool" + ext);
  ShortcutFileName(("x" + ext).c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), "x" + ext);
  ShortcutFileName("v1.2", out, sizeof out);
  EXPECT_EQ(std::string(out), "v1.2" + ext);
}

// Shortcuts with the user's folders under the scratch folder.
class ShortcutTest : public InScratch {
 protected:
  // scratch belongs to the base class, so it is built before these members can use it. HOME points
  // into it and the XDG variables are unset, so every planned path follows from HOME until a test
  // sets one again.
  EnvGuard home{"HOME", scratch.file("home").c_str()};
  EnvGuard data{"XDG_DATA_HOME", nullptr};
  EnvGuard config{"XDG_CONFIG_HOME", nullptr};
  EnvGuard desktop{"XDG_DESKTOP_DIR", nullptr};

  void SetUp() override {
    InScratch::SetUp();
    SKIP_ON_WINDOWS("shortcuts are desktop entries in the XDG folders");
  }
  // A file the shortcut runs: executable, as a program is.
  void Program(const std::string& name) {
    File(name);
    fs::permissions(At(name), fs::perms::owner_exec, fs::perm_options::add);
  }
  ShortcutPlan plan;
  std::string Plan(const char* value) {
    // "(none)" stands for a refused plan; plan keeps the last result for tests that read its other
    // fields.
    if (!PlanShortcut(value, &plan)) return "(none)";
    return plan.path;
  }
};

// Field 1 chooses the folder: P and start give applications, t gives autostart, d, D and an
// unknown letter give Desktop. Field 3 adds a subfolder, and the file name comes from field 5, or
// from the last part of field 2 when field 5 is missing. XDG_DESKTOP_DIR and XDG_DATA_HOME replace
// the HOME-based folders, and ".lnk" becomes ".desktop". Without HOME and with XDG_CONFIG_HOME
// unset, autostart has no folder and nothing is planned.
TEST_F(ShortcutTest, FolderKinds) {
  std::string home = At("home");
  EXPECT_EQ(Plan("P,app,,,Name"), home + "/.local/share/applications/Name.desktop");
  EXPECT_EQ(Plan("start,app,MyCo,,Name"), home + "/.local/share/applications/MyCo/Name.desktop");
  EXPECT_EQ(Plan("t,app,,,Name"), home + "/.config/autostart/Name.desktop");
  EXPECT_EQ(Plan("d,app,,,Name"), home + "/Desktop/Name.desktop");
  EXPECT_EQ(Plan("x,app,,,Name"), home + "/Desktop/Name.desktop");
  EXPECT_EQ(Plan(",bin\\app"), home + "/Desktop/app.desktop");  // name from field 2
  EnvGuard xdgDesktop("XDG_DESKTOP_DIR", At("Schreibtisch").c_str());
  EnvGuard xdgData("XDG_DATA_HOME", At("data").c_str());
  EXPECT_EQ(Plan("D,app,,,Name.lnk"), At("Schreibtisch") + "/Name.desktop");
  EXPECT_EQ(Plan("P,app,,,Name"), At("data") + "/applications/Name.desktop");
  EnvGuard noHome("HOME", nullptr);
  EXPECT_EQ(Plan("T,app,,,Name"), "(none)");
}

// Field 2 splits at the longest leading part that names an existing file: that part is the source
// and target is its absolute path. In "\"\"My Prog/run\"\" -x" the doubled quotes group "My
// Prog/run", and the arguments keep their leading space. When no part exists, the whole field is
// the source.
TEST_F(ShortcutTest, SourceAndArguments) {
  File("prog");
  File("My Prog/run");
  Plan("D,prog --fast -v");  // an existing file, then arguments
  EXPECT_STREQ(plan.source, "prog");
  EXPECT_STREQ(plan.arguments, "--fast -v");
  EXPECT_EQ(std::string(plan.target), At("prog"));
  Plan("D,My Prog/run   now");  // the longest existing part wins
  EXPECT_STREQ(plan.source, "My Prog/run");
  EXPECT_STREQ(plan.arguments, "now");
  Plan("D,\"\"\"My Prog/run\"\" -x\"");  // quoted in the script
  EXPECT_STREQ(plan.source, "My Prog/run");
  EXPECT_STREQ(plan.arguments, " -x");
  Plan("D,missing thing");
  EXPECT_STREQ(plan.source, "missing thing");
  EXPECT_STREQ(plan.arguments, "");
}

TEST_F(ShortcutTest, DesktopEntryIsEscaped) {
  Program("app $(id)");
  // Field 4 "Nice\nname" holds a literal backslash, which the Name line doubles so it is not read
  // as a line break. Field 5's folder parts (evil, ..) are dropped and only "entry" names the
  // file, so the entry stays in Desktop.
  MakeShortcut("D,\"app $(id) %u \"\"q\"\" back\\slash\",,\"Nice\\nname\",evil\\..\\..\\entry,ic.png");
  std::string entry = ScratchFolder::Read(At("home/Desktop/entry.desktop"));
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nName=Nice\\\\nname\n"), std::string::npos) << entry;
  // '$' escaped for the command line, that backslash escaped again for the
  // file; the quotes of the script only group ("q" is q).
  EXPECT_NE(entry.find("\nExec=\"" + At("app ") + "\\\\$(id)\" \"%%u\" \"q\" \"back\\\\\\\\slash\"\n"),
            std::string::npos)
      << entry;
  // Path is the folder that was current when the shortcut was made, here the scratch folder.
  EXPECT_NE(entry.find("\nPath=" + scratch.path().string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=ic.png\n"), std::string::npos) << entry;
}

TEST_F(ShortcutTest, ExecQuotesShellCharactersAndControlCharactersStayOnTheLine) {
  Program("app");
  // Every word of the command becomes its own quoted argument, with backquote and dollar escaped.
  // The real line break in the name field is written as backslash-n, so Name stays one line.
  MakeShortcut("D,app `x` $y,,\"two\nlines\",n");
  std::string entry = ScratchFolder::Read(At("home/Desktop/n.desktop"));
  EXPECT_NE(entry.find("\nExec=\"" + At("app") + "\" \"\\\\`x\\\\`\" \"\\\\$y\"\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nName=two\\nlines\n"), std::string::npos) << entry;
}

TEST_F(ShortcutTest, NameAndFolderAreCreated) {
  File("app");
  // "Vendor\\Suite" in field 3 becomes two nested folders, created on the way.
  MakeShortcut("P,app,Vendor\\Suite,,Launcher");
  std::string entry = ScratchFolder::Read(At("home/.local/share/applications/Vendor/Suite/Launcher.desktop"));
  EXPECT_NE(entry.find("\nName=Launcher\n"), std::string::npos) << entry;
}

TEST_F(ShortcutTest, EntryIsExecutableAndReplacedWhole) {
  Program("app");
  MakeShortcut("D,app,,,n");
  // The second entry replaces the first. The folder listing then shows no temporary file left from
  // the write, and the mode checked below is 0755.
  MakeShortcut("D,app --again,,,n");
  EXPECT_NE(ScratchFolder::Read(At("home/Desktop/n.desktop")).find("--again"), std::string::npos);
  EXPECT_EQ(Names("home/Desktop"), (std::set<std::string>{"n.desktop"}));
  // Desktops start only entries marked executable.
  EXPECT_EQ(Permissions("home/Desktop/n.desktop"), fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);
}

// What a shortcut runs, by its target: a program itself (with the
// arguments), a script without its executable mark through its "#!" line,
// a document or a folder through xdg-open (which takes no arguments), a
// missing target as a program with one plain line. Every
// character of a name stays data: quoted for the command line ('"', '`',
// '$' and '\\' escaped, '%' doubled against field codes), then escaped
// again for the file (each backslash doubled). A backslash in the script
// separates folders, so a name never holds one: the arguments' backslash
// is DesktopEntryIsEscaped's.
TEST_F(ShortcutTest, WhatTheEntryRunsByTarget) {
  // inFile is the name as the entry file holds it. For example, "100%.txt" shows up as 100%%.txt,
  // and a double quote shows up as backslash, backslash, quote.
  enum Kind { ProgramFile, ScriptFile, Document, Folder, Missing };
  struct Case {
    const char* what;
    const char* target;  // under the destination
    Kind kind;
    const char* inFile;  // the target's name in Exec, as the file holds it
  } const cases[] = {
      {"program", "tool", ProgramFile, "tool"},
      // A script whose executable mark was lost runs through its "#!" line.
      {"script", "run.sh", ScriptFile, "run.sh"},
      {"document", "manual.pdf", Document, "manual.pdf"},
      {"folder", "docs", Folder, "docs"},
      {"missing", "later", Missing, "later"},
      {"spaces", "read me.txt", Document, "read me.txt"},
      {"double quote", "say \"hi\".txt", Document, "say \\\\\"hi\\\\\".txt"},
      {"single quote", "it's.txt", Document, "it's.txt"},
      {"percent", "100%.txt", Document, "100%%.txt"},
      {"dollar", "$HOME.txt", Document, "\\\\$HOME.txt"},
      {"backquote", "`id`.txt", Document, "\\\\`id\\\\`.txt"},
      {"program with a dollar", "run$x", ProgramFile, "run\\\\$x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The front end's lines are cleared for each case, so the "does not exist" count below is that
    // case's own.
    TestUi.reset();
    if (c.kind == ProgramFile) Program(c.target);
    if (c.kind == Document) File(c.target);
    // Written without Program, the script has no executable mark, so the entry is expected to run
    // it through "/bin/sh" "-e", the words of its first line.
    if (c.kind == ScriptFile) ScratchFolder::Write(At(c.target), "#!/bin/sh -e\necho\n");
    if (c.kind == Folder) fs::create_directories(At(c.target));
    // The existing name is the source, the rest its arguments; a double
    // quote is written twice in the script.
    std::string field;
    // A double quote is doubled for the script: say "hi".txt becomes say ""hi"".txt in the field.
    for (const char* p = c.target; *p; p++) field += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    // A missing target gets no flag: with no existing part the whole field is the source, so
    // "--flag" would become part of the name.
    std::string value = "D," + field + (c.kind == Missing ? "" : " --flag") + ",,,entry";
    MakeShortcut(value.c_str());
    std::string entry = ScratchFolder::Read(At("home/Desktop/entry.desktop"));
    bool opened = c.kind == Document || c.kind == Folder;
    // Expected Exec: for example, run.sh gives "/bin/sh" "-e" "<scratch>/run.sh" "--flag".
    // Documents and folders get xdg-open and lose their arguments.
    std::string exec = std::string(opened ? "xdg-open " : c.kind == ScriptFile ? "\"/bin/sh\" \"-e\" " : "") + "\"" +
                       scratch.path().string() + "/" + c.inFile + "\"" +
                       (c.kind == ProgramFile || c.kind == ScriptFile ? " \"--flag\"" : "");
    EXPECT_NE(entry.find("\nExec=" + exec + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    // Only a missing target writes the one "does not exist" line on the normal log, and no case
    // may log an error.
    int missingLines = 0;
    for (const std::string& line : TestUi.texts(LogNormal))
      if (line == "Shortcut target " + At(c.target) + " does not exist") missingLines++;
    EXPECT_EQ(missingLines, c.kind == Missing ? 1 : 0) << TestUi.allText();
    EXPECT_EQ(TestUi.errorCount(), 0);
  }
}

// The saved destinations in a configuration folder under the scratch folder.
class SavedStoreTest : public InScratch {
 protected:
  // With XDG_CONFIG_HOME inside the scratch folder, the store is config/kazsfx/saved-destinations
  // there.
  EnvGuard config{"XDG_CONFIG_HOME", scratch.file("config").c_str()};
  void SetUp() override {
    InScratch::SetUp();
    SKIP_ON_WINDOWS("saved destinations are kept in a file under XDG_CONFIG_HOME");
  }
  std::string StoreFile() { return At("config/kazsfx/saved-destinations"); }
};

TEST_F(SavedStoreTest, ValuesRoundTripAndReplaceTheirLine) {
  // Each line is name, tab, value, with tab, line break and backslash escaped in the value.
  // Storing a name again drops its old line and appends the new one, so "other" ends up first.
  // Lookups match names case-sensitively.
  ASSERT_TRUE(AppStoreSavedValue("%opt%app", "/home/u/app"));
  ASSERT_TRUE(AppStoreSavedValue("other", "tab\there\nline\\x"));
  ASSERT_TRUE(AppStoreSavedValue("%opt%app", "/srv/app"));
  char out[NameSize];
  ASSERT_TRUE(AppLoadSavedValue("%opt%app", out, sizeof out));
  EXPECT_STREQ(out, "/srv/app");
  ASSERT_TRUE(AppLoadSavedValue("other", out, sizeof out));
  EXPECT_STREQ(out, "tab\there\nline\\x");
  EXPECT_FALSE(AppLoadSavedValue("%OPT%app", out, sizeof out));  // paths keep their case here
  EXPECT_EQ(ScratchFolder::Read(StoreFile()), "other\ttab\\there\\nline\\\\x\n%opt%app\t/srv/app\n");
}

// The 2000-character value does not fit NameSize, so loading it fails and leaves out unchanged.
// The last line, which has no line end, is still read. "/b" needs 3 bytes but only 2 are offered,
// so that load fails too.
TEST_F(SavedStoreTest, AValueTooLongForTheBufferIsNotTaken) {
  fs::create_directories(At("config/kazsfx"));
  ScratchFolder::Write(StoreFile(), "long\t/" + std::string(2000, 'a') + "\nshort\t/b");
  char out[NameSize] = "unchanged";
  EXPECT_FALSE(AppLoadSavedValue("long", out, sizeof out));
  EXPECT_STREQ(out, "unchanged");
  ASSERT_TRUE(AppLoadSavedValue("short", out, sizeof out));  // no line end at the end
  EXPECT_STREQ(out, "/b");
  char small[4];
  EXPECT_FALSE(AppLoadSavedValue("short", small, sizeof small - 2));
  // Storing keeps the other lines and adds the missing line end.
  ASSERT_TRUE(AppStoreSavedValue("new", "/n"));
  EXPECT_EQ(ScratchFolder::Read(StoreFile()),
            "long\t/" + std::string(2000, 'a') + "\nshort\t/b\nnew\t/n\n");
}

TEST_F(SavedStoreTest, StoreIsReplacedWholeAndStaysPrivate) {
  // Storing twice leaves no temporary file beside the store, and the store stays readable and
  // writable by its owner only (0600).
  ASSERT_TRUE(AppStoreSavedValue("k", "v"));
  ASSERT_TRUE(AppStoreSavedValue("k", "w"));
  EXPECT_EQ(Names("config/kazsfx"), (std::set<std::string>{"saved-destinations"}));
  EXPECT_EQ(Permissions("config/kazsfx/saved-destinations"), fs::perms::owner_read | fs::perms::owner_write);
}

// Without XDG_CONFIG_HOME the store lives under HOME/.config. A relative XDG_CONFIG_HOME is
// ignored, so the value is still found there.
TEST_F(SavedStoreTest, HomeConfigWithoutXdgConfigHome) {
  EnvGuard unset("XDG_CONFIG_HOME", nullptr);
  EnvGuard home("HOME", At("home").c_str());
  ASSERT_TRUE(AppStoreSavedValue("k", "v"));
  EXPECT_EQ(ScratchFolder::Read(At("home/.config/kazsfx/saved-destinations")), "k\tv\n");
  EnvGuard relative("XDG_CONFIG_HOME", "relative/config");  // ignored: not absolute
  char out[NameSize];
  ASSERT_TRUE(AppLoadSavedValue("k", out, sizeof out));
  EXPECT_STREQ(out, "v");
}

// SaveDestination writes only when savePath is set. The value's name comes from scriptPath, with
// '/' and ':' turned into '%': "/opt/My:App" becomes "%opt%My%App". LoadSavedDestination replaces
// the destination only while savePath is set.
TEST_F(SavedStoreTest, SavePathGatesSavingAndLoading) {
  InstallSettings& settings = run.settings;
  snprintf(settings.scriptPath, sizeof settings.scriptPath, "/opt/My:App");
  SaveDestination(settings, "/home/me/app");  // SavePath not seen
  EXPECT_FALSE(ScratchFolder::Exists(StoreFile()));
  settings.savePath = true;
  SaveDestination(settings, "/home/me/app");
  char name[NameSize];
  RegistryValueName("/opt/My:App", name);
  EXPECT_STREQ(name, "%opt%My%App");
  char out[NameSize];
  ASSERT_TRUE(AppLoadSavedValue(name, out, sizeof out));
  EXPECT_STREQ(out, "/home/me/app");

  char destination[NameSize] = "/opt/My:App";
  LoadSavedDestination(settings, destination);
  EXPECT_STREQ(destination, "/home/me/app");
  settings.savePath = false;
  char kept[NameSize] = "/opt/My:App";
  LoadSavedDestination(settings, kept);
  EXPECT_STREQ(kept, "/opt/My:App");
}

// The early pass reads SavePath and Path. In the text pass the stored folder becomes the shown
// destination, and both it and the script's path are offered as choices, while scriptPath keeps
// the script's value.
TEST_F(SavedStoreTest, PathCommandRestoresTheSavedDestination) {
  ASSERT_TRUE(AppStoreSavedValue("%srv%app", "/home/me/elsewhere"));
  Pass("SavePath\nPath=/srv/app", PassEarly);
  Pass(PassText);
  EXPECT_STREQ(run.settings.scriptPath, "/srv/app");
  EXPECT_EQ(Recorded.destination, "/home/me/elsewhere");
  EXPECT_TRUE(Recorded.saw("choice:/srv/app"));
  EXPECT_TRUE(Recorded.saw("choice:/home/me/elsewhere"));
}

// Everywhere: the registry on Windows, the store file on Linux.
TEST_F(InScratch, SavedValuesRoundTrip) {
  // On Linux the store goes under the scratch folder. On Windows the variable has no effect and
  // the registry is used, so the names carry a test prefix.
  EnvGuard config("XDG_CONFIG_HOME", scratch.file("config").c_str());
  std::string name = "kaz-test%roundtrip";
  ASSERT_TRUE(AppStoreSavedValue(name.c_str(), "first"));
  ASSERT_TRUE(AppStoreSavedValue(name.c_str(), "second value"));
  char out[NameSize];
  ASSERT_TRUE(AppLoadSavedValue(name.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "second value");
  EXPECT_FALSE(AppLoadSavedValue("kaz-test%never-stored", out, sizeof out));
}

TEST(RegistryValueNames, SeparatorsAndColonsBecomePercent) {
  char name[NameSize];
  // Each '\\', '/' and ':' becomes '%': "C:\\" gives "C%%".
  RegistryValueName("C:\\Program Files/My App", name);
  EXPECT_STREQ(name, "C%%Program Files%My App");
}

// The temporary folder under a scratch folder.
class TempFolderTest : public InScratch {
 protected:
  // The members are built in declaration order, so temp exists before tempSlash and the guards
  // read it. TMPDIR has a trailing slash, while TMP and TEMP do not.
  std::string temp = scratch.file("temp");
  std::string tempSlash = temp + "/";
  EnvGuard tmpdir{"TMPDIR", tempSlash.c_str()};
  EnvGuard tmp{"TMP", temp.c_str()};
  EnvGuard tempVar{"TEMP", temp.c_str()};

  void SetUp() override {
    InScratch::SetUp();
    fs::create_directories(temp);
  }
  // Install's part: make the folder and enter it.
  std::string Enter() {
    // These steps follow install's order: choose a name, make the folder, enter it, then note that
    // it was entered, a note RemoveTempFolder relies on in the tests below.
    char folder[NameSize];
    EXPECT_TRUE(ChooseTempFolder(&run.temp, folder));
    EXPECT_TRUE(MakeTempFolder(&run.temp, folder));
    EXPECT_TRUE(PlatSetCurrentDir(folder));
    NoteDestinationEntered(&run.temp, true);
    return folder;
  }
};

TEST_F(TempFolderTest, TheFirstFreeNumber) {
  // Both a folder (KazSFX0) and a plain file (KazSFX1) make a number taken, so KazSFX2 is chosen.
  fs::create_directories(temp + "/KazSFX0");
  ScratchFolder::Write(temp + "/KazSFX1", "a file counts too");
  char folder[NameSize];
  ASSERT_TRUE(ChooseTempFolder(&run.temp, folder));
  EXPECT_EQ(fs::path(folder).filename().string(), "KazSFX2");
}

TEST_F(TempFolderTest, ANameTakenMeanwhileMovesOnToTheNext) {
  char folder[NameSize];
  // Choosing does not make the folder. When the name is taken before MakeTempFolder runs, Make
  // goes on to the next number and writes that number's name back into folder.
  ASSERT_TRUE(ChooseTempFolder(&run.temp, folder));
  fs::create_directories(folder);  // made by someone else in between
  std::string taken = folder;
  ASSERT_TRUE(MakeTempFolder(&run.temp, folder));
  EXPECT_EQ(fs::path(folder).filename().string(), "KazSFX1");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_NE(taken, folder);
}

TEST_F(TempFolderTest, RemovedAtTheEnd) {
  std::string folder = Enter();
  ScratchFolder::Write(folder + "/payload.txt", "x");
  // The folder goes with its contents: it is current, this run entered it, and no question was
  // declined.
  RemoveTempFolder(&run.temp, false);
  EXPECT_FALSE(ScratchFolder::Exists(folder));
}

TEST_F(TempFolderTest, KeptAfterADeclinedQuestion) {
  std::string folder = Enter();
  // true means the question was declined, so the folder stays.
  RemoveTempFolder(&run.temp, true);  // the question was answered No
  EXPECT_TRUE(ScratchFolder::Exists(folder));
}

TEST_F(TempFolderTest, KeptWhenTheCurrentFolderIsNoTemporaryOne) {
  std::string folder = Enter();
  // The current folder is no longer the temporary one, so removal leaves it alone.
  ASSERT_TRUE(PlatSetCurrentDir(scratch.path().string().c_str()));
  RemoveTempFolder(&run.temp, false);
  EXPECT_TRUE(ScratchFolder::Exists(folder));
}

TEST_F(TempFolderTest, AFolderNamedLikeOneButNotEnteredByThisRunIsKept) {
  // Started inside a folder whose name has the prefix (an earlier run's):
  // that folder is the user's.
  fs::create_directories(temp + "/kazsfx-tools");
  // The folder was neither made nor entered by this run, so RemoveTempFolder keeps it even though
  // it is current.
  ASSERT_TRUE(PlatSetCurrentDir((temp + "/kazsfx-tools").c_str()));
  char folder[NameSize];
  ASSERT_TRUE(ChooseTempFolder(&run.temp, folder));
  RemoveTempFolder(&run.temp, false);
  EXPECT_TRUE(ScratchFolder::Exists(temp + "/kazsfx-tools"));
}

}  // namespace
