// Calls of the host's output routines. Slots that still hold the default
// routine are not called at all: it would do nothing, and calling it through
// another routine's signature would not be well defined.
#pragma once

#include <cstdint>

#include "interface/instance.h"

namespace wmfs {

// The do-nothing routine that KyLocalUp puts in every slot.
void DefaultRoutine();

inline void *DefaultRoutineAddress() { return reinterpret_cast<void *>(&DefaultRoutine); }

// Ids 1-35 take slots 0-34, id 104 slot 35, ids 36-103 slots 36-103;
// -1 for an id outside 1-104.
constexpr int RoutineSlot(int id) {
    if (id >= 1 && id <= 35)
        return id - 1;
    if (id == 104)
        return 35;
    if (id >= 36 && id <= 103)
        return id;
    return -1;
}

// Slots of the extension routines; -1 for an id outside their range.
constexpr int ExtensionSlot(int id) {
    return id >= RTN_EXT_FIRST_ID && id <= RTN_EXT_LAST_ID ? id - RTN_EXT_FIRST_ID : -1;
}

template <typename Fn> inline Fn Installed(const FilterInstance *instance, int id) {
    void *routine = instance->routines[RoutineSlot(id)];
    return routine == DefaultRoutineAddress() ? nullptr : reinterpret_cast<Fn>(routine);
}

inline bool HasRoutine(const FilterInstance *instance, int id) {
    return instance->routines[RoutineSlot(id)] != DefaultRoutineAddress();
}

// Whether the host opted in to the extension routine id.
// (An instance that never went through KyLocalUp holds null there.)
inline bool HasExtension(const FilterInstance *instance, int id) {
    void *routine = instance->extensionRoutines[ExtensionSlot(id)];
    return routine != nullptr && routine != DefaultRoutineAddress();
}

// Sends one extended record; nothing when the routine is not installed.
inline void CallExtension(const FilterInstance *instance, int id, uint16_t code, uint32_t size,
                          const void *record) {
    if (!HasExtension(instance, id))
        return;
    void *routine = instance->extensionRoutines[ExtensionSlot(id)];
    reinterpret_cast<CodedRecordFn>(routine)(code, size, size == 0 ? nullptr : record,
                                             instance->userWord1, instance->userWord2);
}

// Returns the routine's 16-bit answer; 0 when none is installed.
inline uint16_t CallNotifyBreak(const FilterInstance *instance, uint16_t code) {
    if (auto fn = Installed<NotifyBreakFn>(instance, RTN_NOTIFY_BREAK))
        return static_cast<uint16_t>(fn(code, 0, instance->userWord1, instance->userWord2));
    return 0;
}

inline void CallStartSection(const FilterInstance *instance) {
    if (auto fn = Installed<StartSectionFn>(instance, RTN_START_SECTION))
        fn(SECTION_GRAPHICS, 0, 0, instance->userWord1, instance->userWord2);
}

inline void CallStartPalette(const FilterInstance *instance) {
    if (auto fn = Installed<StartPaletteFn>(instance, RTN_START_PALETTE))
        fn(instance->userWord1, instance->userWord2);
}

inline void CallPaletteEntry(const FilterInstance *instance, uint8_t red, uint8_t green,
                             uint8_t blue) {
    if (auto fn = Installed<PaletteEntryFn>(instance, RTN_PALETTE_ENTRY))
        fn(red, green, blue, instance->userWord1, instance->userWord2);
}

inline void CallEndPalette(const FilterInstance *instance) {
    if (auto fn = Installed<EndPaletteFn>(instance, RTN_END_PALETTE))
        fn(instance->userWord1, instance->userWord2);
}

inline void CallWithRecord(const FilterInstance *instance, int id, const void *record) {
    if (auto fn = Installed<RecordFn>(instance, id))
        fn(record, instance->userWord1, instance->userWord2);
}

// A record of size 0 is passed as a null address. By slot, for a caller
// that holds the routine's slot as data rather than its id.
inline void CallCodedInSlot(const FilterInstance *instance, int slot, uint16_t code, uint16_t size,
                            const void *record) {
    void *routine = instance->routines[slot];
    if (routine != DefaultRoutineAddress())
        reinterpret_cast<CodedRecordFn>(routine)(code, size, size == 0 ? nullptr : record,
                                                 instance->userWord1, instance->userWord2);
}

inline void CallCoded(const FilterInstance *instance, int id, uint16_t code, uint16_t size,
                      const void *record) {
    CallCodedInSlot(instance, RoutineSlot(id), code, size, record);
}

inline void SendAttribute(const FilterInstance *instance, uint16_t code, uint16_t size,
                          const void *record) {
    CallCoded(instance, RTN_SET_GRAPHIC_ATTRIBUTE, code, size, record);
}

inline void SendAttributeValue(const FilterInstance *instance, uint16_t code, uint32_t value) {
    SendAttribute(instance, code, sizeof value, &value);
}

inline void DrawObject(const FilterInstance *instance, uint16_t code, uint16_t size,
                       const void *record) {
    CallCoded(instance, RTN_DRAW_GRAPHIC_OBJECT, code, size, record);
}

inline void DrawText(const FilterInstance *instance, uint16_t code, uint16_t size,
                     const void *record) {
    CallCoded(instance, RTN_DRAW_TEXT_OBJECT, code, size, record);
}

} // namespace wmfs
