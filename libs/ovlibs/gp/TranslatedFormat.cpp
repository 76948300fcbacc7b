#include "gp/TranslatedFormat.h"

#include "gp/MessageBox.h"
#include "gp/Translator.h"

#include <atomic>
#include <map>
#include <mutex>

namespace OV::GP {

namespace translated_format {

std::mutex mutex;
std::map<const char*, boost::format>* formats = new std::map<const char*, boost::format>; // used until process exit
std::atomic<bool> reported{false};

} // namespace translated_format

boost::format getTranslatedFormat(const char* format)
{
    std::lock_guard lock(translated_format::mutex);
    auto found = translated_format::formats->find(format);
    if (found == translated_format::formats->end())
        found = translated_format::formats->emplace(format, boost::format(getApplicationCatalogue().translate(format)))
                    .first;
    return found->second;
}

void reportFormatError(std::string& out, const boost::io::format_error& error, const char* format)
{
    if (!translated_format::reported.exchange(true)) {
        const std::string text = std::string("Internationalization exception:\n") + error.what() + "\n( '" +
                                 (format != nullptr ? format : "???") + "' )";
        showMessageBox(text.data(), text.size(), kButtonsOK, kButtonOK, kIconNone, nullptr);
    }
    out = format != nullptr ? getLibCatalogue().translate(format) : std::string();
}

} // namespace OV::GP
