#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz targets of the campaign. Each is a libFuzzer entry point when built with clang and VELMO_LIBFUZZER, and a
// plain function that the corpus replay test feeds every seed through in the ordinary build. Each aborts on a
// broken property; a crash, leak or undefined behaviour is reported by the sanitizers.
namespace velmo::fuzz {

// Item JSON as the store and the sync engine read it: notes, tasks and folders, and their written form reads back.
int itemJson(const std::uint8_t* data, std::size_t size);
// Notes-service answers as the client reads them: only the JSON library's own errors may come out.
int serviceAnswer(const std::uint8_t* data, std::size_t size);
// Requests as the service parses and routes them: never an internal error, whatever the request.
int serviceRequest(const std::uint8_t* data, std::size_t size);
// What the browser sends the sign-in's loopback listener: the request head and its query.
int loopbackRequest(const std::uint8_t* data, std::size_t size);
// Stored item text through the store's fast reader: the same value as the JSON library's, or the same error.
int jsonReader(const std::uint8_t* data, std::size_t size);
// An Evernote export file as the import reads it: every note it yields is a readable document.
int enexReader(const std::uint8_t* data, std::size_t size);
// One Markdown note as the import reads it, links resolved against a small made-up folder.
int markdownImport(const std::uint8_t* data, std::size_t size);

} // namespace velmo::fuzz

#ifdef VELMO_LIBFUZZER
#define VELMO_FUZZ_ENTRY(function)                                                                                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                                  \
    return velmo::fuzz::function(data, size);                                                                          \
  }
#else
#define VELMO_FUZZ_ENTRY(function)
#endif
