// veziz: the catalogue operations of Velmora Veziz without a window.
// Each command lives in its own file and has one line in the table below.
//
// CLI11 reads the program's own options (--help, --version) and formats the
// help texts. A command's arguments reach its entry point as they were typed:
// each command reads its options itself and answers its own exit code, so
// adding a command is one line in kCommands.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CatalogueCommands.h"
#include "cli/Command.h"
#include "cli/CopyCommand.h"
#include "cli/ExportCommand.h"
#include "cli/InfoCommand.h"

namespace {

using namespace velmora;

struct TCommandEntry {
    const char* Name;
    // The command's synopsis, two or more blanks, then what it does.
    const char* Usage;
    TCommandFunc Run;
    // The options and exit codes for `veziz COMMAND --help`; null for those of
    // the catalogue commands (kCatalogueHelp).
    const char* Details = nullptr;
};

// One line per command: name, usage line, entry point.
const TCommandEntry kCommands[] = {
    {"info",
     "info FILE...                  what the metadata readers say about each file (one JSON line each)",
     RunInfoCommand,
     "exit codes:\n  0  every file was read\n  1  at least one file could not be opened (named on stderr)\n"
     "  2  no file given\n"},
    {"rebuild",
     "rebuild AUDIO_DIR             rebuild MyDb from the song and play list files (progress on stderr)",
     RunRebuildCommand},
    {"refresh", "refresh AUDIO_DIR             bring MyDb up to date with the song files", RunRefreshCommand},
    {"list",
     "list AUDIO_DIR [--json]       the songs as the song list shows them (tab-separated, or JSON lines)",
     RunListCommand},
    {"playlists", "playlists AUDIO_DIR [--json]  the play lists with their entries", RunPlaylistsCommand},
    {"import-m3u", "import-m3u AUDIO_DIR FILE...  import M3U play list files into MyDb", RunImportM3uCommand},
    {"copy",
     "copy AUDIO_DIR PATH... [--playlist NAME] [--[no-]convert] [--bitrate N] [--jobs N]  copy songs and "
     "folders onto the player as a drop does, converting to MP3 what it cannot play",
     RunCopyCommand, kCopyHelp},
    {"export-m3u",
     "export-m3u AUDIO_DIR [--to DIR] [--utf8] [NAME...]  write play lists as M3U files (all without NAME)",
     RunExportM3uCommand,
     "options:\n"
     "  --to DIR                  the folder the files go into (default: the audio directory)\n"
     "  --utf8                    UTF-8 .m3u8 files instead of Windows-1252 .m3u (CR LF line ends either "
     "way)\n"
     "  --engine embedded|shell   the SQL engine for this run (default: the setting Settings/SqlEngine)\n"
     "One file a play list, named after it; each file written is printed on stdout.\n"
     "\nexit codes:\n  0  every play list asked for was written\n"
     "  1  a file could not be written, a NAME is no play list, or MyDb could not be read\n"
     "  2  wrong command line\n  3  AUDIO_DIR or DIR is missing or not a folder\n"
     "  4  no usable database MyDb in AUDIO_DIR (run veziz rebuild AUDIO_DIR first)\n"},
    {"dump", "dump AUDIO_DIR                MyDb as SQL text", RunDumpCommand},
    {"delete", "delete AUDIO_DIR FILE_NAME... delete songs from the player, files and MyDb rows together",
     RunDeleteCommand},
    {"demo-player",
     "demo-player DIR               make DIR/_system/media/audio with silent demo songs and play lists",
     RunDemoPlayerCommand,
     "DIR is made when missing; its audio directory is printed on stdout.\n"
     "\nexit codes:\n  0  done\n  1  the files could not be written\n  2  wrong command line\n"
     "  3  DIR is not a folder\n"},
};

const TCommandEntry* FindCommand(const std::string& name) {
    for (const TCommandEntry& c : kCommands)
        if (name == c.Name) return &c;
    return nullptr;
}

// The synopsis ("list AUDIO_DIR [--json]") and the summary of a usage line.
std::string Synopsis(const TCommandEntry& c) {
    const std::string usage = c.Usage;
    return usage.substr(0, usage.find("  "));
}

std::string Summary(const TCommandEntry& c) {
    const std::string usage = c.Usage;
    const size_t gap = usage.find("  ");
    if (gap == std::string::npos) return "";
    const size_t start = usage.find_first_not_of(' ', gap);
    return start == std::string::npos ? "" : usage.substr(start);
}

// "usage: veziz ..." first, then what it does, in place of CLI11's generated
// usage line, which cannot show the arguments that the commands read themselves.
class TUsageFormatter : public CLI::Formatter {
  public:
    explicit TUsageFormatter(std::string usage) : usage_(std::move(usage)) {}
    std::string make_description(const CLI::App*) const override { return ""; }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "usage: " + usage_ + "\n\n" + app->get_description() + "\n";
    }

  private:
    std::string usage_;
};

std::string CommandList() {
    std::string text = "commands:\n";
    for (const TCommandEntry& c : kCommands) text += std::string("  ") + c.Usage + "\n";
    text += "  help [COMMAND]                this text, or the help of one command\n";
    text += "\n'veziz COMMAND --help' describes one command.\n";
    return text;
}

// The program's own command line: its options, then the command and its arguments.
void DescribeProgram(CLI::App& app) {
    app.formatter(std::make_shared<TUsageFormatter>("veziz [--help | --version] COMMAND [ARGUMENTS]"));
    app.set_version_flag("--version", std::string("veziz ") + VELMORA_VERSION, "Print the version and exit");
    app.prefix_command();
    app.footer(CommandList() + kCatalogueHelp);
}

std::string CommandHelp(const TCommandEntry& c) {
    CLI::App command(Summary(c), std::string("veziz ") + c.Name);
    command.formatter(std::make_shared<TUsageFormatter>(std::string("veziz ") + Synopsis(c)));
    // kCatalogueHelp opens with a blank line, which CLI11 puts before a footer anyway.
    command.footer(c.Details ? c.Details : kCatalogueHelp + 1);
    return command.help();
}

// True when the arguments ask for the command's help: --help or -h before any "--".
bool AsksForHelp(const TCommandArgs& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("veziz: the catalogue of a Velmora player without the window.", "veziz");
    DescribeProgram(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version answer 0; anything else is a wrong command line.
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitUsage;
    }

    const std::vector<std::string> words = app.remaining();
    if (words.empty()) {
        std::cerr << app.help();
        return kExitUsage;
    }
    const std::string& name = words[0];
    const TCommandArgs args(words.begin() + 1, words.end());
    if (name == "help") {
        if (args.empty()) {
            std::cout << app.help();
            return kExitOk;
        }
        const TCommandEntry* c = FindCommand(args[0]);
        if (!c) {
            std::cerr << "veziz help: unknown command \"" << args[0] << "\"\n" << CommandList();
            return kExitUsage;
        }
        std::cout << CommandHelp(*c);
        return kExitOk;
    }
    const TCommandEntry* c = FindCommand(name);
    if (!c) {
        std::cerr << "veziz: unknown command \"" << name << "\"\n\n" << app.help();
        return kExitUsage;
    }
    if (AsksForHelp(args)) {
        std::cout << CommandHelp(*c);
        return kExitOk;
    }
    try {
        return c->Run(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "veziz " << name << ": " << e.what() << '\n';
        return kExitFailure;
    }
}
