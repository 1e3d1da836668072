/*
 * Wraps dlopen and dlsym, turning their failures into messages; a failed open reports the reasons
 * for all the names tried, joined by semicolons.
 */
#include "platform/host/SharedLibrary.h"

#include <dlfcn.h>

namespace kb {

void* openSharedLibrary(const std::vector<std::string>& names, std::string* error) {
    std::string why;
    for (const std::string& name : names) {
        if (void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
        const char* text = dlerror();
        if (!why.empty()) why += "; ";
        why += text ? text : name + ": cannot be opened";
    }
    if (error) *error = names.empty() ? "no library named" : why;
    return nullptr;
}

void* sharedLibrarySymbol(void* library, const char* symbol, std::string* error) {
    // Clears any earlier error, so that the text read after a failed dlsym belongs to that lookup.
    dlerror();
    void* address = library ? dlsym(library, symbol) : nullptr;
    if (!address && error) {
        const char* text = library ? dlerror() : nullptr;
        *error = std::string(symbol) + " is missing" + (text ? std::string(" (") + text + ")" : std::string());
    }
    return address;
}

}  // namespace kb
