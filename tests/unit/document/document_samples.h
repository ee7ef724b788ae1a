#pragma once

#include <string>

namespace velmo::test {

// The stored form of the two-by-two table the program makes, written out so tests compare against the format itself.
inline const std::string kNewTableJson =
    R"({"type":"table","children":[)"
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":0,"rowPosition":0}},)"
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":0,"rowPosition":1}},)"
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":0}},)"
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":1}}],)"
    R"("data":{"colsLen":2,"rowsLen":2,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})";

} // namespace velmo::test
