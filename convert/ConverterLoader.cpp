/*
 * Finds the converter module beside the running program, opens it and asks its entry function for
 * a converter of this interface version. The load runs once, in ProgramConverter's static, and
 * every later call shares its outcome: the converter or the error text. ReadSourceSong and
 * ConvertToMp3 forward to that converter, or else return the error text as the song's Problem or
 * the failed conversion's Reason.
 */
#include "convert/ConverterLoader.h"

#include <string>
#include <utility>

#include "platform/SharedModule.h"
#include "platform/System.h"

namespace velmora {
namespace {

TConverterLoad NotLoaded(const std::string& why) {
    TConverterLoad load;
    load.Error = std::string(kConverterNotLoadedText) + ": " + why;
    return load;
}

}  // namespace

std::string ConverterModulePath() {
    const std::string folder = platform::ProgramFolder();
    if (folder.empty()) return {};
    // With a folder of "/", the path is "/" followed by the module name, not "//" followed by it.
    return (folder == "/" ? std::string() : folder) + "/" + VELMORA_CONVERT_MODULE;
}

TConverterLoad LoadConverterModule(const std::string& path) {
    if (path.empty()) return NotLoaded("the program's own folder is unknown");
    std::string error;
    void* module = platform::OpenSharedModule(path, error);
    if (module == nullptr) return NotLoaded(error);
    void* entry = platform::SharedModuleSymbol(module, kConverterEntryName, error);
    if (entry == nullptr) {
        // The module is closed on each failure after it opened; on success it is never closed, so
        // the converter pointer stays valid.
        platform::CloseSharedModule(module);
        return NotLoaded(path + " is not the converter module (" + error + ")");
    }
    TConverterLoad load;
    load.Converter = reinterpret_cast<TConverterEntry>(entry)(kConverterInterfaceVersion);
    if (load.Converter == nullptr) {
        platform::CloseSharedModule(module);
        return NotLoaded(path + " belongs to another version of the program (interface " +
                         std::to_string(kConverterInterfaceVersion) + " wanted)");
    }
    return load;
}

const TConverterLoad& ProgramConverter() {
    // A failed load is kept too, so the module is never tried again.
    static const TConverterLoad load = LoadConverterModule(ConverterModulePath());
    return load;
}

TSourceSong ReadSourceSong(const std::string& source) {
    const TConverterLoad& load = ProgramConverter();
    if (load.Converter != nullptr) return load.Converter->ReadSourceSong(source);
    TSourceSong song;
    song.Problem = load.Error;
    return song;
}

TConvertResult ConvertToMp3(const std::string& source, const std::string& target,
                            const TConvertOptions& options, std::stop_token stop) {
    const TConverterLoad& load = ProgramConverter();
    if (load.Converter != nullptr)
        return load.Converter->ConvertToMp3(source, target, options, std::move(stop));
    TConvertResult result;
    result.Status = TConvertResult::TStatus::Failed;
    result.Reason = load.Error;
    return result;
}

}  // namespace velmora
