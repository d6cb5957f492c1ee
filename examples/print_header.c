/*
 * A tiny wmfslice host in plain C: reads a metafile through the filter and
 * prints its picture header, its palette size and how many drawing objects
 * it holds.
 *
 *   print_header FILE.wmf
 *
 * A placeable metafile (one that starts with the key D7 CD C6 9A) is handed
 * over without its 22-byte placeable header, as file type 5000: under that
 * type the filter expects the metafile header at the first byte.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <wmfslice/wmfslice.h>

/* The host's file object: the HostFile the filter calls, and what the
 * host needs behind it. The filter only ever sees the HostFile. */
typedef struct DiskFile {
    HostFile base; /* first, so that a HostFile * is a DiskFile * */
    FILE *stream;
    long origin; /* bytes of the file before what the filter reads */
} DiskFile;

static int32_t WMFS_CALL DiskRead(HostFile *file, void *buffer, uint32_t count,
                                  uint32_t *delivered) {
    DiskFile *self = (DiskFile *)file;
    size_t got = fread(buffer, 1, count, self->stream);
    *delivered = (uint32_t)got;
    return ferror(self->stream) ? -1 : 0;
}

static int32_t WMFS_CALL DiskSeek(HostFile *file, uint32_t origin, uint32_t offset) {
    DiskFile *self = (DiskFile *)file;
    (void)origin; /* always 0: from the start */
    return fseek(self->stream, self->origin + (long)offset, SEEK_SET) == 0 ? 0 : -1;
}

static int32_t WMFS_CALL DiskTell(HostFile *file, uint32_t *position) {
    DiskFile *self = (DiskFile *)file;
    long at = ftell(self->stream);
    if (at < self->origin)
        return -1;
    *position = (uint32_t)(at - self->origin);
    return 0;
}

/* What the output routines gather. Its address travels in the two 32-bit
 * user words, which every routine receives as its last two arguments. */
typedef struct Picture {
    PictureHeader header;
    int headerSeen;
    unsigned paletteEntries;
    unsigned drawingObjects; /* shapes, texts and bitmaps at the top level */
    unsigned nesting;        /* inside a group or a text frame */
    int ended;
} Picture;

/* One object per shape, text or bitmap: the calls that continue an object
 * (its points, its end, the members of a group, the lines of a frame)
 * and a move of the current position count for nothing. */
static void CountObject(Picture *picture) {
    if (picture->nesting == 0)
        ++picture->drawingObjects;
}

static Picture *FromUser(uint32_t user1, uint32_t user2) {
    return (Picture *)(uintptr_t)(((uint64_t)user2 << 32) | user1);
}

static uint32_t WMFS_CALL OnNotifyBreak(uint32_t code, uint32_t zero, uint32_t user1,
                                        uint32_t user2) {
    Picture *picture = FromUser(user1, user2);
    (void)zero;
    if ((code & 0xFFFF) == BREAK_END)
        picture->ended = 1;
    /* Non-zero ends the current KyStreamRead call: one record per slice
     * here, and the end of the picture acknowledged. */
    return 1;
}

static uint32_t WMFS_CALL OnPictureHeader(const void *record, uint32_t user1, uint32_t user2) {
    Picture *picture = FromUser(user1, user2);
    memcpy(&picture->header, record, sizeof picture->header);
    picture->headerSeen = 1;
    return 0;
}

static uint32_t WMFS_CALL OnPaletteEntry(uint32_t red, uint32_t green, uint32_t blue,
                                         uint32_t user1, uint32_t user2) {
    (void)red, (void)green, (void)blue;
    ++FromUser(user1, user2)->paletteEntries;
    return 0;
}

static uint32_t WMFS_CALL OnGraphicObject(uint32_t code, uint32_t size, const void *record,
                                          uint32_t user1, uint32_t user2) {
    Picture *picture = FromUser(user1, user2);
    (void)size, (void)record;
    switch (code & 0xFFFF) {
    case GO_GROUPSTART:
        CountObject(picture);
        ++picture->nesting;
        break;
    case GO_GROUPEND:
        if (picture->nesting > 0)
            --picture->nesting;
        break;
    case GO_POINTS:
    case GO_POLYEND:
    case GO_MEMBEREND:
    case GO_GROUPTRAILER:
    case GO_MOVETO: break;
    default: CountObject(picture); break;
    }
    return 0;
}

static uint32_t WMFS_CALL OnTextObject(uint32_t code, uint32_t size, const void *record,
                                       uint32_t user1, uint32_t user2) {
    Picture *picture = FromUser(user1, user2);
    (void)size, (void)record;
    switch (code & 0xFFFF) {
    case GO_FRAMESTART:
        CountObject(picture);
        ++picture->nesting;
        break;
    case GO_FRAMEEND:
        if (picture->nesting > 0)
            --picture->nesting;
        break;
    case GO_TEXT:
    case GO_TEXTCP: CountObject(picture); break;
    default: /* the lines of a frame */ break;
    }
    return 0;
}

static uint32_t WMFS_CALL OnPlaceEmbeddedObject(uint32_t zero, uint32_t index, const void *record,
                                                uint32_t user1, uint32_t user2) {
    (void)zero, (void)index, (void)record;
    CountObject(FromUser(user1, user2));
    return 0;
}

static int IsPlaceable(FILE *stream) {
    unsigned char key[4] = {0};
    size_t got = fread(key, 1, 4, stream);
    rewind(stream);
    return got == 4 && key[0] == 0xD7 && key[1] == 0xCD && key[2] == 0xC6 && key[3] == 0x9A;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: print_header FILE.wmf\n");
        return 2;
    }
    DiskFile file;
    memset(&file, 0, sizeof file);
    file.base.read = DiskRead;
    file.base.seek = DiskSeek;
    file.base.tell = DiskTell;
    file.stream = fopen(argv[1], "rb");
    if (file.stream == NULL) {
        perror(argv[1]);
        return 1;
    }
    file.origin = IsPlaceable(file.stream) ? 22 : 0;
    fseek(file.stream, file.origin, SEEK_SET);

    Picture picture;
    memset(&picture, 0, sizeof picture);
    const uint64_t address = (uint64_t)(uintptr_t)&picture;

    void *instance = KyAllocProc();
    if (instance == NULL) {
        fprintf(stderr, "out of memory\n");
        fclose(file.stream);
        return 1;
    }
    ReadBuffer *reader = NULL;
    KyLocalUp(&file.base, &reader, instance); /* also resets every routine */
    if (reader == NULL) {
        fprintf(stderr, "out of memory\n");
        KyFreeProc(instance);
        fclose(file.stream);
        return 1;
    }
    KySetSoRtn(RTN_NOTIFY_BREAK, (void *)OnNotifyBreak, instance);
    KySetSoRtn(RTN_SET_PICTURE_HEADER, (void *)OnPictureHeader, instance);
    KySetSoRtn(RTN_PALETTE_ENTRY, (void *)OnPaletteEntry, instance);
    KySetSoRtn(RTN_DRAW_GRAPHIC_OBJECT, (void *)OnGraphicObject, instance);
    KySetSoRtn(RTN_DRAW_TEXT_OBJECT, (void *)OnTextObject, instance);
    KySetSoRtn(RTN_PLACE_EMBEDDED_OBJECT, (void *)OnPlaceEmbeddedObject, instance);
    KySetUser((uint32_t)address, (uint32_t)(address >> 32), instance);

    FilterInfo info;
    memset(&info, 0, sizeof info);
    int status = 0;
    if (KyStreamOpen(reader, FILE_TYPE_WORD_METAFILE, 0, &info, instance) != WMFS_STATUS_OK) {
        fprintf(stderr, "%s: the filter refused the stream\n", argv[1]);
        status = 1;
    } else {
        KyStreamSection(reader, instance); /* sends the picture header */
        /* A slice per call; a host would draw, or stop and keep a
         * checkpoint (KyStreamTell + KyGetData), between two calls. */
        unsigned long slices = 0;
        while (!picture.ended && slices++ < 100000000ul)
            KyStreamRead(reader, instance);
        KyStreamClose(reader, instance);
    }
    HostFile *returned = NULL;
    KyLocalDown(reader, &returned);
    KyFreeProc(instance);
    fclose(file.stream);
    if (status != 0)
        return status;

    const PictureHeader *h = &picture.header;
    printf("format: %s\n", info.name);
    printf("placeable header: %s\n", file.origin ? "yes (skipped)" : "no");
    if (picture.headerSeen) {
        printf("bounds: %ld %ld %ld %ld\n", (long)h->boundsLeft, (long)h->boundsTop,
               (long)h->boundsRight, (long)h->boundsBottom);
        printf("units per inch: %lu x %lu\n", (unsigned long)h->unitsPerInchX,
               (unsigned long)h->unitsPerInchY);
        printf("flags: 0x%lX%s%s%s\n", (unsigned long)h->pictureFlags,
               h->pictureFlags & PICTURE_NO_PALETTE ? " no-palette" : "",
               h->pictureFlags & PICTURE_PALETTE ? " palette" : "",
               h->pictureFlags & PICTURE_Y_UP ? " y-up" : "");
    } else {
        printf("no picture header\n");
    }
    printf("palette entries: %u\n", picture.paletteEntries);
    printf("drawing objects: %u\n", picture.drawingObjects);
    return 0;
}
