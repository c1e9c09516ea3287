/*
 * Rewrites UI draw data so that every command in it starts at vertex 0. The splitter first looks
 * for a non-zero vertex offset and hands the input straight back when it finds none. Otherwise it
 * cuts each list into runs of neighbouring commands that share an offset and fills one output list
 * per run. The lists, the pointer array and the returned header are members that the next
 * splitting call overwrites.
 */
#include "Engine/Render/device_gles_ui_split.h"

#include <algorithm>
#include <cstring>

namespace eng {

// Lists are reused by position: resize(0) empties a buffer but keeps its memory for the next
// frame. The caller asks for positions in order from 0, so at most one list is missing.
ImDrawList& UiDrawSplit::next_list(size_t index) {
    if (index >= lists_.size()) lists_.push_back(std::make_unique<ImDrawList>(nullptr));
    ImDrawList& list = *lists_[index];
    list.CmdBuffer.resize(0);
    list.IdxBuffer.resize(0);
    list.VtxBuffer.resize(0);
    return list;
}

ImDrawData* UiDrawSplit::split(ImDrawData* data) {
    if (!data) return data;
    bool offsets = false;
    for (int l = 0; l < data->CmdListsCount && !offsets; ++l) {
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) offsets = offsets || cmd.VtxOffset != 0;
    }
    if (!offsets) return data;

    pointers_.clear();
    int total_vertices = 0, total_indices = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& source = *data->CmdLists[l];
        const int commands = source.CmdBuffer.Size;
        for (int c = 0; c < commands;) {
            const unsigned offset = source.CmdBuffer[c].VtxOffset;
            int end = c;
            while (end < commands && source.CmdBuffer[end].VtxOffset == offset) ++end;
            ImDrawList& out = next_list(pointers_.size());
            // 16-bit indices reach 65,536 vertices past the offset at most.
            const int first = std::min(int(offset), source.VtxBuffer.Size);
            // With 70,000 vertices, offset 0 copies 65,536 and offset 65,536 copies the last
            // 4,464.
            const int count = std::min(source.VtxBuffer.Size - first, 65536);
            out.VtxBuffer.resize(count);
            if (count > 0) std::memcpy(out.VtxBuffer.Data, source.VtxBuffer.Data + first, size_t(count) * sizeof(ImDrawVert));
            for (int k = c; k < end; ++k) {
                ImDrawCmd cmd = source.CmdBuffer[k];
                const unsigned at = unsigned(out.IdxBuffer.Size);
                if (!cmd.UserCallback && cmd.IdxOffset + cmd.ElemCount <= unsigned(source.IdxBuffer.Size)) {
                    out.IdxBuffer.resize(out.IdxBuffer.Size + int(cmd.ElemCount));
                    std::memcpy(out.IdxBuffer.Data + at, source.IdxBuffer.Data + cmd.IdxOffset,
                                size_t(cmd.ElemCount) * sizeof(ImDrawIdx));
                } else if (!cmd.UserCallback) {
                    cmd.ElemCount = 0;  // indices the list does not hold are not drawn
                }
                // The index values need no change, because vertex 0 of this list is the vertex at
                // the old offset.
                cmd.IdxOffset = at;
                cmd.VtxOffset = 0;
                out.CmdBuffer.push_back(cmd);
            }
            total_vertices += out.VtxBuffer.Size;
            total_indices += out.IdxBuffer.Size;
            pointers_.push_back(&out);
            c = end;
        }
    }
    out_ = *data;
    // Taken only after the loop, since push_back may move the array.
    out_.CmdLists = pointers_.data();
    out_.CmdListsCount = int(pointers_.size());
    out_.TotalVtxCount = total_vertices;
    out_.TotalIdxCount = total_indices;
    return &out_;
}

}  // namespace eng
