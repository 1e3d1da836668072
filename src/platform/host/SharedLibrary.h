#pragma once
// Libraries the desktop game opens when it first needs them rather than at
// exec: every library linked in is loaded, relocated and searched before
// main() and before each library loaded after it (the GL driver among
// them), so those the first frame does without (HTTP, the mixer) are left
// out of the start. A library once opened stays open to the end (the
// sanitizers name what it leaks by the library only while it is loaded).
#include <string>
#include <vector>

namespace kb {

/// The first of `names` (sonames) that opens, kept out of the global
/// symbol scope; nullptr with `error` saying what failed.
void* openSharedLibrary(const std::vector<std::string>& names, std::string* error);

/// The address of `symbol` in a library opened above; nullptr with `error`
/// naming the symbol when the library has none.
void* sharedLibrarySymbol(void* library, const char* symbol, std::string* error);

/// A table of a library's functions: a struct with `KB_FUNCTION_SLOT` for
/// each of them (each typed as the library's header declares it) and a
/// `std::string error`, filled by `KB_FUNCTION_LOAD` for each inside `fill`.
/// Where the libraries are linked in (phones) the slots take the linked
/// functions and no library is opened.
template <class Api, class Fill>
Api loadFunctions([[maybe_unused]] const std::vector<std::string>& names, Fill fill) {
    Api api;
    void* library = nullptr;
#ifdef KB_LIBRARIES_AT_RUN_TIME
    library = openSharedLibrary(names, &api.error);
    if (!library) return api;
#endif
    fill(api, library);
    return api;
}

}  // namespace kb

#define KB_FUNCTION_SLOT(prefix, f) decltype(&::prefix##f) f = nullptr;
#ifdef KB_LIBRARIES_AT_RUN_TIME
#define KB_FUNCTION_LOAD(prefix, f) \
    if (api.error.empty())          \
        api.f = reinterpret_cast<decltype(api.f)>(::kb::sharedLibrarySymbol(library, #prefix #f, &api.error));
#else
#define KB_FUNCTION_LOAD(prefix, f) api.f = &::prefix##f;
#endif
