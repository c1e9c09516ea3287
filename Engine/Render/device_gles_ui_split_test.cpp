// The UI's draw lists cut at their vertex offsets: what each command draws is unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Render/device_gles_ui_split.h"

namespace eng {
namespace {

// The x of every vertex each drawn index names, command by command, list by list.
std::vector<float> drawn(const ImDrawData& data) {
    std::vector<float> out;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const unsigned vertex = cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)];
                out.push_back(list.VtxBuffer[int(vertex)].pos.x);
            }
        }
    }
    return out;
}

ImDrawCmd command(unsigned vtx_offset, unsigned idx_offset, unsigned count, void* texture) {
    ImDrawCmd cmd;
    cmd.ClipRect = ImVec4(0, 0, 100, 100);
    cmd.TextureId = texture;
    cmd.VtxOffset = vtx_offset;
    cmd.IdxOffset = idx_offset;
    cmd.ElemCount = count;
    return cmd;
}

TEST(UiDrawSplit, EachOffsetRunBecomesAListFromVertexZero) {
    // A window's list past the 16-bit range, as the library leaves it with offsets allowed: two
    // commands at offset 0, then two at 65,536 (the second with another texture), and a second
    // list without offsets.
    ImDrawList big(nullptr), small(nullptr);
    big.VtxBuffer.resize(70000);
    for (int i = 0; i < big.VtxBuffer.Size; ++i) big.VtxBuffer[i].pos = ImVec2(float(i), 0);
    const ImDrawIdx indices[] = {0, 1, 65535, 2, 3, 4, 0, 1, 4000, 9, 8, 7};
    for (ImDrawIdx i : indices) big.IdxBuffer.push_back(i);
    int texture_a = 0, texture_b = 0;
    big.CmdBuffer.push_back(command(0, 0, 3, &texture_a));
    big.CmdBuffer.push_back(command(0, 3, 3, &texture_b));
    big.CmdBuffer.push_back(command(65536, 6, 3, &texture_a));
    big.CmdBuffer.push_back(command(65536, 9, 3, &texture_b));
    small.VtxBuffer.resize(3);
    for (int i = 0; i < 3; ++i) small.VtxBuffer[i].pos = ImVec2(float(-1 - i), 0);
    for (ImDrawIdx i : {2, 1, 0}) small.IdxBuffer.push_back(ImDrawIdx(i));
    small.CmdBuffer.push_back(command(0, 0, 3, &texture_a));

    ImDrawList* lists[] = {&big, &small};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 2;
    data.DisplaySize = ImVec2(100, 100);

    UiDrawSplit split;
    const std::vector<float> before = drawn(data);
    ImDrawData* out = split.split(&data);
    ASSERT_NE(out, &data);
    EXPECT_EQ(drawn(*out), before);
    ASSERT_EQ(out->CmdListsCount, 3);
    int elements = 0;
    for (int l = 0; l < out->CmdListsCount; ++l) {
        EXPECT_LE(out->CmdLists[l]->VtxBuffer.Size, 65536);
        for (const ImDrawCmd& cmd : out->CmdLists[l]->CmdBuffer) {
            EXPECT_EQ(cmd.VtxOffset, 0u);
            elements += int(cmd.ElemCount);
        }
    }
    EXPECT_EQ(elements, 15);
    EXPECT_EQ(out->TotalIdxCount, 15);
    EXPECT_EQ(out->CmdLists[1]->CmdBuffer[1].TextureId, &texture_b);
    EXPECT_EQ(out->DisplaySize.x, 100);

    // Without an offset anywhere the data goes as it is.
    ImDrawList* only_small[] = {&small};
    data.CmdLists = only_small;
    data.CmdListsCount = 1;
    EXPECT_EQ(split.split(&data), &data);
}

}  // namespace
}  // namespace eng
