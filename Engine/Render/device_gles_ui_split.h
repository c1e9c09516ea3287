#pragma once
// The UI library's draw lists for a back end that draws from vertex 0 of each list only: with
// 16-bit indices a list past 65,536 vertices carries commands with a vertex offset, and each run
// of commands of one offset is copied into a list of its own that starts at that vertex.
#include <imgui.h>

#include <memory>
#include <vector>

namespace eng {

class UiDrawSplit {
public:
    // The data itself when no command has a vertex offset; else the split copy, which lives
    // until the next call.
    ImDrawData* split(ImDrawData* data);

private:
    ImDrawList& next_list(size_t index);

    std::vector<std::unique_ptr<ImDrawList>> lists_;
    std::vector<ImDrawList*> pointers_;
    ImDrawData out_;
};

}  // namespace eng
