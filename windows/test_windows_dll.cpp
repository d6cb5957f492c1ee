// wmfslice.dll as a Windows host meets it: loaded with LoadLibrary, its
// entry points taken by name, called with the C convention, its memory from
// the system's global heap.
// Without the GDI and user declarations: their TextOut, DrawText and
// CreateFont macros would rename the builder's methods.
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#define NOUSER
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_host/loaded_api.h"
#include "wmfslice_host/session.h"

using namespace wmfs;
using namespace wmfs::test;
using host::LoadedFilter;

namespace {

const LoadedFilter &Filter() {
    static std::unique_ptr<LoadedFilter> filter = [] {
        std::string error;
        auto loaded = LoadedFilter::Load(host::LibraryBesideProgram(), &error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded;
    }();
    if (!filter)
        std::abort();
    return *filter;
}

void *Export(const char *name) { return Filter().exportAddress(name); }

// Every call of a picture driven to its end through the given entry points.
std::vector<std::string> DriveThrough(const host::FilterApi &api, const std::vector<uint8_t> &bytes,
                                      host::BreakAnswer answer = host::AnswerEveryRecord()) {
    host::MemoryHostFile file(bytes);
    host::Session session(file.file(), api);
    EXPECT_TRUE(session.ready());
    session.recorder().answer = std::move(answer);
    EXPECT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.ReadToEnd(100000);
    EXPECT_TRUE(session.recorder().endAcknowledged);
    return Summaries(session.recorder().calls);
}

build::MetafileBuilder Picture() {
    build::MetafileBuilder b;
    b.Objects(3);
    b.SetWindowOrg(0, 0).SetWindowExt(200, 100).SetBkMode(1);
    b.CreatePen(0, 2, {0x10, 0x20, 0x30}).SelectObject(0);
    b.CreateBrush(0, {0xF0, 0xE0, 0xD0}, 0).SelectObject(1);
    b.Rectangle({10, 10, 190, 90}).Ellipse({20, 20, 80, 80});
    b.Polygon({{100, 20}, {180, 20}, {140, 80}});
    b.TextOut(30, 50, "DLL");
    b.Eof();
    return b;
}

TEST(WindowsDll, EveryEntryPointIsExportedByItsPlainName) {
    for (const char *name : LoadedFilter::kExportNames) {
        SCOPED_TRACE(name);
        EXPECT_NE(Export(name), nullptr);
        // Neither a decorated nor an underscored spelling is exported.
        const std::string underscored = std::string("_") + name;
        EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(Filter().module()), underscored.c_str()),
                  nullptr);
    }
    EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(Filter().module()), "DllMain"), nullptr);
    // A program linked with the import library reaches the same code.
    EXPECT_EQ(reinterpret_cast<void *>(host::LinkedApi().StreamOpen), Export("KyStreamOpen"));
    EXPECT_EQ(reinterpret_cast<void *>(host::LinkedApi().GetRtns), Export("KyGetRtns"));
    EXPECT_EQ(reinterpret_cast<void *>(&KyDoSpecial), Export("KyDoSpecial"));
}

// KyGetRtns writes exactly the slots its count allows, with the exported
// addresses; slots it must not write keep the host's marker.
TEST(WindowsDll, EntryTableHoldsTheExportedAddresses) {
    const auto getRtns = reinterpret_cast<decltype(&KyGetRtns)>(Export("KyGetRtns"));
    const char *const names[ENTRY_MAX_SLOTS] = {
        "KyStreamOpen", "KyStreamSection", "KyStreamRead",       "KyStreamTell", "KyStreamSeek",
        "KyGetInfo",    "KyGetData",       "KySetData",          "KyLocalUp",    "KyLocalDown",
        "KyAllocProc",  "KyFreeProc",      "KySetUser",          "KySetSoRtn",   "KyStreamClose",
        nullptr,        nullptr,           "KyStreamReadRecord", "KyDoSpecial"};
    for (const uint16_t count : std::initializer_list<uint16_t>{18, 19, 21, 22, 30}) {
        SCOPED_TRACE("slotCount " + std::to_string(count));
        int marker = 0;
        std::array<void *, 32> table;
        table.fill(&marker);
        getRtns(table.data(), count);
        for (size_t slot = 0; slot < table.size(); ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const bool written = slot < 18 || (slot == 18 && count >= 19) ||
                                 (slot >= 19 && slot <= 21 && count >= 22);
            void *expected = !written ? &marker : names[slot] ? Export(names[slot]) : nullptr;
            EXPECT_EQ(table[slot], expected);
        }
    }
}

// Calls an entry point with three 32-bit arguments and returns how many
// argument bytes were still on the stack after it returned: 12 when the
// caller removes them (the C convention), 0 when the callee did.
uint32_t ArgumentBytesLeft(void *entry, uint32_t a0, uint32_t a1, uint32_t a2) {
    struct {
        void *entry;
        uint32_t args[3];
        uint32_t left;
    } frame{entry, {a0, a1, a2}, 0};
    asm volatile("movl %%esp, %%esi\n\t"
                 "pushl 12(%%edi)\n\t"
                 "pushl 8(%%edi)\n\t"
                 "pushl 4(%%edi)\n\t"
                 "call *(%%edi)\n\t"
                 "movl %%esi, %%eax\n\t"
                 "subl %%esp, %%eax\n\t"
                 "movl %%esi, %%esp\n\t"
                 "movl %%eax, 16(%%edi)\n\t"
                 :
                 : "D"(&frame)
                 : "eax", "ecx", "edx", "esi", "memory", "cc");
    return frame.left;
}

TEST(WindowsDll, CallerRemovesTheArguments) {
    void *instance = Filter().api().AllocProc();
    ASSERT_NE(instance, nullptr);
    uint8_t answer[64] = {};
    uint8_t saveArea[WMFS_SAVE_AREA_BYTES] = {};
    const auto address = [](void *p) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    };
    struct Case {
        const char *name;
        uint32_t a0, a1, a2;
    } cases[] = {
        {"KySetUser", 0x11111111, 0x22222222, address(instance)},
        {"KyGetInfo", address(answer), 2, 0},
        {"KyGetData", address(saveArea), address(instance), 0},
        {"KySetData", address(saveArea), address(instance), 0},
        {"KyStreamReadRecord", 1, 2, 3},
        {"KyDoSpecial", 1, 2, 3},
        {"KyGetSectionData", 1, 2, 3},
        {"KySetSectionData", 1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArgumentBytesLeft(Export(c.name), c.a0, c.a1, c.a2), 12u);
    }
    // The calls did their work: query 2 answers the state's size.
    EXPECT_EQ(answer[0] | answer[1] << 8, 1900);
    Filter().api().FreeProc(instance);
}

// The instance and the reader are fixed blocks of the system's global heap,
// of the sizes a 32-bit build lays out.
TEST(WindowsDll, InstanceAndReaderComeFromTheGlobalHeap) {
    const host::FilterApi &api = Filter().api();
    void *instance = api.AllocProc();
    ASSERT_NE(instance, nullptr);
    HGLOBAL handle = GlobalHandle(instance);
    EXPECT_EQ(handle, instance) << "a fixed block's handle is its address";
    // The state, 104 routines, two user words and the handle, then the
    // extension routines.
    EXPECT_EQ(GlobalSize(handle), 1900u + 104 * 4 + 12 + RTN_EXT_COUNT * 4);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);

    host::MemoryHostFile file(Picture().Bytes());
    ReadBuffer *reader = nullptr;
    api.LocalUp(file.file(), &reader, instance);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(GlobalHandle(reader), static_cast<HGLOBAL>(reader));
    EXPECT_EQ(GlobalSize(GlobalHandle(reader)), 16u + 2048 + 12);

    HostFile *returned = nullptr;
    api.LocalDown(reader, &returned);
    EXPECT_EQ(returned, file.file());
    api.FreeProc(instance);
}

// The DLL, reached by name, tells the host what the linked import library
// does, and that is the picture the record handlers are meant to produce.
TEST(WindowsDll, LoadedAndImportedEntryPointsDrawTheSamePicture) {
    const std::vector<uint8_t> bytes = Picture().Bytes();
    const std::vector<std::string> loaded = DriveThrough(Filter().api(), bytes);
    EXPECT_EQ(loaded, DriveThrough(host::LinkedApi(), bytes));
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "NotifyBreak BREAK_DRAWN 0"), 4);
    EXPECT_NE(
        std::find(loaded.begin(), loaded.end(), "DrawGraphicObject GO_RECTANGLE 16 {10,10,190,90}"),
        loaded.end());
    EXPECT_EQ(loaded.back(), "NotifyBreak BREAK_END 0");
}

// Slices of one record each and slices of the whole picture give the same
// drawing; a checkpoint taken after every slice and restored at once
// changes nothing.
TEST(WindowsDll, SlicesAndCheckpointsThroughTheDll) {
    const std::vector<uint8_t> bytes = Picture().Bytes();
    const host::FilterApi &api = Filter().api();
    auto drawing = [](std::vector<std::string> calls) {
        std::erase_if(calls, [](const std::string &s) {
            return s.rfind("NotifyBreak", 0) == 0 ||
                   s.rfind("SetGraphicAttribute GA_BKMODE", 0) == 0 ||
                   s.rfind("SetGraphicAttribute GA_RELABS", 0) == 0 ||
                   s == "SetGraphicAttribute GA_BRUSH 12 {1,0,0}";
        });
        return calls;
    };
    const auto everyRecord = DriveThrough(api, bytes, host::AnswerEveryRecord());
    const auto oneSlice = DriveThrough(api, bytes, host::AnswerAtEndOnly());
    EXPECT_EQ(drawing(everyRecord), drawing(oneSlice));

    host::MemoryHostFile file(bytes);
    host::Session session(file.file(), api);
    ASSERT_TRUE(session.ready());
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    for (int slice = 0; slice < 1000 && !session.recorder().endAcknowledged; ++slice) {
        const host::Checkpoint at = session.Save();
        session.Restore(at);
        session.Read();
    }
    EXPECT_EQ(Summaries(session.recorder().calls), everyRecord);
}

// Two instances read two streams in turns without disturbing each other.
TEST(WindowsDll, InstancesAreIndependent) {
    build::MetafileBuilder other;
    other.Polyline({{1, 2}, {3, 4}, {5, 6}}).Rectangle({7, 8, 9, 10}).Eof();
    const host::FilterApi &api = Filter().api();
    const auto aloneFirst = DriveThrough(api, Picture().Bytes());
    const auto aloneSecond = DriveThrough(api, other.Bytes());

    host::MemoryHostFile fileA(Picture().Bytes()), fileB(other.Bytes());
    host::Session a(fileA.file(), api), b(fileB.file(), api);
    ASSERT_TRUE(a.ready() && b.ready());
    ASSERT_EQ(a.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    ASSERT_EQ(b.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    a.Section();
    b.Section();
    while (!a.recorder().endAcknowledged || !b.recorder().endAcknowledged) {
        if (!a.recorder().endAcknowledged)
            a.Read();
        if (!b.recorder().endAcknowledged)
            b.Read();
    }
    EXPECT_EQ(Summaries(a.recorder().calls), aloneFirst);
    EXPECT_EQ(Summaries(b.recorder().calls), aloneSecond);
}

// Many objects make the object table grow through GlobalReAlloc; every one
// stays selectable. Metafile index k names slot k - 1 until index 0 is
// selected, which names slot 0 from then on.
TEST(WindowsDll, ObjectTableGrowsOnTheGlobalHeap) {
    build::MetafileBuilder b;
    b.Objects(2); // the table starts at 2 slots and grows by 128 at a time
    for (int i = 0; i < 400; ++i)
        b.CreatePen(0, static_cast<int16_t>(i), {});
    for (int i = 399; i >= 0; i -= 57)
        b.SelectObject(static_cast<uint16_t>(i));
    b.Eof();
    const auto calls = DriveThrough(Filter().api(), b.Bytes());
    std::vector<std::string> pens;
    for (const std::string &call : calls)
        if (call.rfind("SetGraphicAttribute GA_PEN", 0) == 0)
            pens.push_back(call);
    // Index i is slot i, the pen of width i.
    std::vector<std::string> expected;
    for (int i = 399; i >= 0; i -= 57)
        expected.push_back("SetGraphicAttribute GA_PEN 16 {0," + std::to_string(i) + "," +
                           std::to_string(i) + ",0}");
    EXPECT_EQ(pens, expected);
}

} // namespace
