// SPDX-License-Identifier: Apache-2.0
#include "stack_cases.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <vestro/vestro.h>

// The platform, as small as it can be but for the log, which formatted_log.cpp formats as the
// device's does: properties read as unset but for the userinfo list a case sets, label restoration
// succeeds, and the pattern match is the one the library's patterns need, which hold no special
// character (the C library's own takes 2 to 4 KB of stack for any pattern).
namespace {

// Null stands for an unset property. The set-up functions switch it before a call, and
// property_get reads it during the call.
const char* gUserInfo = nullptr;

}  // namespace

// Copies the value with its NUL and no bound, so the caller's buffer must hold it. A null default
// reads as an empty string with length 0.
extern "C" int property_get(const char* key, char* value, const char* defaultValue) {
    const char* source =
            strcmp(key, "persist.sys.zelk.userinfo") == 0 && gUserInfo ? gUserInfo : defaultValue;
    if (source == nullptr) source = "";
    const size_t length = strlen(source);
    memcpy(value, source, length + 1);
    return static_cast<int>(length);
}

// The key is ignored, so the default that the caller passes decides which way it goes.
extern "C" int8_t property_get_bool(const char* /*key*/, int8_t defaultValue) {
    return defaultValue;
}

extern "C" int32_t property_get_int32(const char* /*key*/, int32_t defaultValue) {
    return defaultValue;
}

// Whether the next copy of a text fails, as it does where memory runs out.
bool gFailNextCopy = false;

// The failure is used up by the first copy after it is armed; later copies succeed, so a single
// scan can meet both outcomes.
extern "C" char* strdup(const char* s) noexcept {
    if (gFailNextCopy) {
        gFailNextCopy = false;
        errno = ENOMEM;
        return nullptr;
    }
    const size_t size = strlen(s) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) memcpy(copy, s, size);
    return copy;
}

// Compares the pattern as a literal prefix, then looks at the character after it. Pattern
// "/data/a" matches "/data/a" itself, and "/data/a/b" only with FNM_LEADING_DIR, since name[7] is
// '/'; "/data/ab" never matches. Reading name[length] is in range because the whole prefix has
// matched by then.
extern "C" int fnmatch(const char* pattern, const char* name, int flags) {
    const size_t length = strlen(pattern);
    if (strncmp(pattern, name, length) != 0) return FNM_NOMATCH;
    const bool leadingDir = (flags & FNM_LEADING_DIR) != 0 && name[length] == '/';
    return name[length] == '\0' || leadingDir ? 0 : FNM_NOMATCH;
}

extern "C" int selinux_android_restorecon(const char* /*file*/, unsigned int /*flags*/) {
    return 0;
}

namespace vestro::stack {
namespace {

constexpr int kUser = 10;
// User 10's app ID 10123: Android gives each user a range of 100000 uids, so 1010123 / 100000 is
// 10, the answer the getUserId case expects.
constexpr uid_t kUserUid = 1010123;
constexpr int kPersonas = 150;
constexpr char kUnmountPrefix[] = "/data/stack/unmount/";
// The case isMountedPath/found asks for table/39, the last of these mounts, so that the scan
// covers them all; change the two together.
constexpr int kTableMounts = 40;

// What the calls are handed: the callers' buffers are theirs, and stand outside the measured
// stack.
char gLine[5120];
char gToken[64];
char gPath[4096];
char gList[92];
char gContext[256];
int gIds[kPersonas];
mac_info gMac;

void unsetUserInfo() {
    gUserInfo = nullptr;
}

// The list is copied afresh before each call because getUserFlagsProp and scanZelkUsers cut it in
// place. It gives user 10 the flags 48 and user 11 the flags 32; user 0 has 0, so the scans expect
// two users.
void setUserInfo() {
    gUserInfo = "0,0:10,48:11,32";
    strcpy(gList, gUserInfo);
}

// Rewrites the text before each call, whatever the last one left in the buffer. gMac is not reset,
// so the dump_mac case is handed what earlier calls left there.
void freshContext() {
    unsetUserInfo();
    strcpy(gContext, "u:object_r:app_data_file:s0:c512,c768");
}

// Needs the parent directory from layOutFiles. The directories outlive the unmounts, so on later
// runs mkdir just finds them there, while the mounts have to be made anew each time.
void makeUnmountPoints() {
    unsetUserInfo();
    for (int i = 0; i < 3; ++i) {
        char path[64];
        snprintf(path, sizeof(path), "%s%d", kUnmountPrefix, i);
        mkdir(path, 0755);
        mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, "size=4k");
    }
}

// Three mount points, the copy of the first of them failing: it is logged, and not unmounted.
void makeUnmountPointsOneCopyFailing() {
    makeUnmountPoints();
    gFailNextCopy = true;
}

// The length is reduced to 1 or 0, so the case does not depend on the record's first line. open
// and close run on the measured stack too, but one after the other, so only the deepest of the
// three calls counts.
int readFirstLine() {
    const int fd = open("/data/system/users/10.xml", O_RDONLY | O_CLOEXEC);
    const int length = readline(fd, gLine, sizeof(gLine));
    close(fd);
    return length > 0 ? 1 : 0;
}

// Turns a descriptor, whose number can vary, into an answer that a case can expect, and closes it
// so that repeated runs do not pile up open files. Descriptor 0 counts as opened.
int closedAfterwards(int fd) {
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// fclose stands first in the condition so that the file is closed even after a short write; its
// result also shows errors that surface only when the buffer is flushed.
bool writeFile(const char* path, const std::string& content) {
    FILE* file = fopen(path, "we");
    if (file == nullptr) return false;
    const bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
    return fclose(file) == 0 && written;
}

// A record of some 12 KB, more than a block of the lookups' own, whose line of interest comes
// late.
std::string longRecord(const std::string& line) {
    // The 180 filler lines are 60 bytes each, which puts 10,800 bytes and the header ahead of the
    // line that a lookup wants.
    std::string record = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    for (int i = 0; i < 180; ++i) {
        char policy[96];
        snprintf(policy, sizeof(policy),
                 "    <restriction key=\"policy_%04d\" value=\"true\" type=\"b\" />\n", i);
        record += policy;
    }
    return record + line + "</user>\n";
}

}  // namespace

// The table is built on the first call and shared afterwards. Its calls are lambdas without
// captures, since Case holds plain function pointers; that is why their arguments are constants or
// file-scope buffers. The expected answers depend on what layOutFiles writes, so it must have run
// before the cases do. User 11 gets no record there, which the "no record" cases rely on.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
            // Record lookups and the persona list, the userinfo property unset.
            {"getUserFlagsXml", kRecordBudget, 48, unsetUserInfo,
             [] { return getUserFlagsXml(kUser); }},
            {"getUserFlagsXml/no record", kRecordBudget, 0, unsetUserInfo,
             [] { return getUserFlagsXml(kUser + 1); }},
            {"getUserAttributes", kRecordBudget, 128, unsetUserInfo,
             [] { return getUserAttributes(kUser); }},
            {"getUserFlags/from the record", kRecordBudget, 48, unsetUserInfo,
             [] { return getUserFlags(kUser); }},
            {"isPersona", kRecordBudget, 1, unsetUserInfo, [] { return isPersona(kUserUid); }},
            {"isManagedProfile", kRecordBudget, 1, unsetUserInfo,
             [] { return isManagedProfile(kUser); }},
            {"isZelkUser", kRecordBudget, 1, unsetUserInfo, [] { return isZelkUser(kUser); }},
            {"isPremiumContainer", kRecordBudget, 0, unsetUserInfo,
             [] { return isPremiumContainer(kUser); }},
            {"isCLContainer", kRecordBudget, 0, unsetUserInfo, [] { return isCLContainer(kUser); }},
            {"isMorwickUser", kRecordBudget, 0, unsetUserInfo, [] { return isMorwickUser(kUser); }},
            {"isPersonaSuperLocked", kRecordBudget, 0, unsetUserInfo,
             [] { return isPersonaSuperLocked(kUser); }},
            {"isPersonaSuperLocked/no record", kRecordBudget, 0, unsetUserInfo,
             [] { return isPersonaSuperLocked(kUser + 1); }},
            {"canUseExtSdcard", kRecordBudget, 1, unsetUserInfo,
             [] { return canUseExtSdcard(kUserUid); }},
            {"scanLegacyPersonas", kRecordBudget, kPersonas, unsetUserInfo,
             [] { return scanLegacyPersonas(gIds, kPersonas); }},
            {"scanZelkPersonas/from the list", kRecordBudget, kPersonas, unsetUserInfo,
             [] { return scanZelkPersonas(gIds, kPersonas); }},
            // The mount scans, over the whole table and up to a match.
            {"isMountedPath/found", kMountBudget, 1, unsetUserInfo,
             [] { return isMountedPath("/data/stack/table/39"); }},
            {"isMountedPath/not found", kMountBudget, 0, unsetUserInfo,
             [] { return isMountedPath("/nowhere"); }},
            {"umount_sub_dirs/no match", kMountBudget, 0, unsetUserInfo,
             [] { return umount_sub_dirs("/nowhere/"); }},
            {"umount_sub_dirs/three unmounts", kMountBudget, 0, makeUnmountPoints,
             [] { return umount_sub_dirs(kUnmountPrefix); }},
            {"umount_sub_dirs/a copy failing", kMountBudget, -1, makeUnmountPointsOneCopyFailing,
             [] { return umount_sub_dirs(kUnmountPrefix); }},
            // Everything else.
            {"readline", kOtherBudget, 1, unsetUserInfo, readFirstLine},
            {"parse_token", kOtherBudget, 0, unsetUserInfo,
             [] { return parse_token("<user flags=\"48\" />\n", "flags=", gToken); }},
            {"openUserInfo", kOtherBudget, 1, unsetUserInfo,
             [] { return closedAfterwards(openUserInfo(kUser)); }},
            {"openUserInfo/no record", kOtherBudget, 0, unsetUserInfo,
             [] { return closedAfterwards(openUserInfo(kUser + 1)); }},
            {"openPersonaInfo", kOtherBudget, 1, unsetUserInfo,
             [] { return closedAfterwards(openPersonaInfo(kUser)); }},
            {"getUserXmlPath", kOtherBudget, 0, unsetUserInfo,
             [] { return getUserXmlPath(kUser, gPath); }},
            {"getUserFlagsProp", kOtherBudget, 32, setUserInfo,
             [] { return getUserFlagsProp(11, gList); }},
            {"getUserFlags/from the property", kOtherBudget, 48, setUserInfo,
             [] { return getUserFlags(kUser); }},
            {"scanZelkUsers", kOtherBudget, 2, setUserInfo,
             [] { return scanZelkUsers(gIds, kPersonas, gList); }},
            {"scanZelkPersonas/from the property", kOtherBudget, 2, setUserInfo,
             [] { return scanZelkPersonas(gIds, kPersonas); }},
            {"getUserId", kOtherBudget, kUser, unsetUserInfo, [] { return getUserId(kUserUid); }},
            {"isSecurePersona", kOtherBudget, 0, unsetUserInfo,
             [] { return isSecurePersona(kUser); }},
            {"isDualAppUserId", kOtherBudget, 1, unsetUserInfo, [] { return isDualAppUserId(95); }},
            {"isSheltra", kOtherBudget, 1, unsetUserInfo, [] { return isSheltra(150); }},
            {"isDeviceOwner", kOtherBudget, 0, unsetUserInfo, [] { return isDeviceOwner(0); }},
            {"isDirectory", kOtherBudget, 1, unsetUserInfo, [] { return isDirectory("/data"); }},
            {"isSdcardfsEnabled", kOtherBudget, 1, unsetUserInfo,
             [] { return isSdcardfsEnabled(); }},
            {"isFBESupported", kOtherBudget, 0, unsetUserInfo, [] { return isFBESupported(); }},
            {"isOdeInProgress", kOtherBudget, -1, unsetUserInfo, [] { return isOdeInProgress(); }},
            {"parse_mac", kOtherBudget, 1, freshContext,
             [] { return parse_mac(gContext, &gMac) != nullptr ? 1 : 0; }},
            {"dump_mac", kOtherBudget, 1, freshContext, [] { return dump_mac("stack", &gMac); }},
            {"setCategory", kOtherBudget, 0, unsetUserInfo,
             [] { return setCategory(kUser, "/data/system"); }},
            {"restoreCon", kOtherBudget, 0, unsetUserInfo,
             [] { return restoreCon("/data/system"); }},
    };
    return table;
}

std::string layOutFiles() {
    // Parents stand before their children because mkdir makes one level at a time. A directory
    // that exists already is accepted.
    for (const char* dir :
         {"/data/system", "/data/system/users", "/data/system/users/0", "/data/system/users/10",
          "/data/stack", "/data/stack/table", "/data/stack/unmount"}) {
        if (mkdir(dir, 0755) != 0 && errno != EEXIST) return std::string("mkdir ") + dir;
    }
    // The flags 48 and attributes 128 are the answers that the lookups of user 10 expect; change
    // them together with the table.
    const std::string user =
            "<user id=\"10\" serialNumber=\"10\" flags=\"48\" attributes=\"128\" "
            "created=\"1700000000000\" lastLoggedIn=\"1700000000000\" profileGroupId=\"0\">\n";
    std::string personas = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<personas>\n";
    // Writes IDs 10 to 159, one to a line, since the scan takes one ID from each line. Their
    // number equals the size of gIds, so the scans fill the array to its last slot.
    for (int i = 0; i < kPersonas; ++i) {
        char line[96];
        snprintf(line, sizeof(line), "    <persona user id=\"%d\" type=\"default\" />\n", 10 + i);
        personas += line;
    }
    if (!writeFile("/data/system/users/10.xml", longRecord(user)) ||
        !writeFile("/data/system/users/10/10.xml",
                   longRecord("<persona personastate=\"SUPER_LOCKED\" />\n")) ||
        !writeFile("/data/system/users/0/personalist.xml", personas + "</personas>\n")) {
        return "writing the user files";
    }
    // An existing directory is fine here, but a mount that fails is not: the mount scans need the
    // long table to show their real cost.
    for (int i = 0; i < kTableMounts; ++i) {
        char path[64];
        snprintf(path, sizeof(path), "/data/stack/table/%d", i);
        if ((mkdir(path, 0755) != 0 && errno != EEXIST) ||
            mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0) {
            return std::string("mounting ") + path + ": " + strerror(errno);
        }
    }
    return "";
}

namespace {

bool bindsAtLoad(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        if (object.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto* entry =
                reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW) != 0) return true;
            if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW) != 0) return true;
        }
    }
    return false;
}

}  // namespace

std::string boundLazily() {
    // With LD_BIND_NOW set and not empty the dynamic linker binds everything at startup, whatever
    // the objects' own flags say.
    if (const char* now = getenv("LD_BIND_NOW"); now != nullptr && *now != '\0') return "";
    std::string lazy;
    dl_iterate_phdr(
            [](dl_phdr_info* object, size_t, void* names) {
                // The main program is reported with an empty name.
                const std::string name = *object->dlpi_name ? object->dlpi_name : "the program";
                const bool between = name == "the program" || name.find("libvestro") != name.npos;
                if (between && !bindsAtLoad(*object)) {
                    auto* lazy = static_cast<std::string*>(names);
                    *lazy += (lazy->empty() ? "" : ", ") + name;
                }
                // Any other value would end the walk before the remaining objects are seen.
                return 0;
            },
            &lazy);
    return lazy;
}

namespace {

// Not zero, because fresh anonymous pages are zero and zeros that a call writes must show. A
// written byte that happens to equal the paint looks untouched.
constexpr unsigned char kPaint = 0x5a;
// makecontext passes int arguments only, so the function pointer travels through this global.
// Together with the two contexts it makes stackTouched unfit for use by several threads at once.
int (*gCall)() = nullptr;
ucontext_t gCaller;
ucontext_t gCallee;

// The volatile store comes after the call, so this frame stays on the stack while the call runs.
// The answer is dropped; checking it against a case's expected value takes a separate call.
void runCall() {
    volatile int answer = gCall();
    (void)answer;
}

}  // namespace

size_t stackTouched(int (*call)(), size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the stack up to whole pages and adds one for the guard: with 4096-byte pages, a size
    // of 10240 takes 12288 + 4096 = 16384 bytes. The stack's top stays at bottom + size, and the
    // rest above it is unused.
    const size_t mapped = page + (size + page - 1) / page * page;
    void* mapping =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) abort();
    char* bottom = static_cast<char*>(mapping) + page;
    // The stack grows down, so a call that needs more than size runs into this page and faults
    // instead of overwriting other memory.
    if (mprotect(mapping, page, PROT_NONE) != 0) abort();
    memset(bottom, kPaint, size);

    gCall = call;
    // Has to come before the stack fields and makecontext, which alter the context that it fills
    // in.
    getcontext(&gCallee);
    gCallee.uc_stack.ss_sp = bottom;
    gCallee.uc_stack.ss_size = size;
    // When runCall returns, control passes to the context that swapcontext saved, and so back into
    // this function; with no link the thread would exit.
    gCallee.uc_link = &gCaller;
    makecontext(&gCallee, runCall, 0);
    if (swapcontext(&gCaller, &gCallee) != 0) abort();

    // Counts up from the far end to the first changed byte. All above it counts as used, including
    // gaps that a frame reserved but never wrote: in 65536 bytes, a first change at offset 65000
    // gives 536.
    size_t untouched = 0;
    while (untouched < size && static_cast<unsigned char>(bottom[untouched]) == kPaint) ++untouched;
    munmap(mapping, mapped);
    return size - untouched;
}

// The 64 KB are far more than an empty call needs. The result is what stackFor takes as its
// overhead.
size_t contextOverhead() {
    return stackTouched([] { return 0; }, 64 * 1024);
}

// Rounds up to the multiple of 16 that stackTouched requires: a budget of 4096 with an overhead of
// 600 gives 4704, not 4696. The call can thus have up to 15 bytes beyond its budget before it
// faults.
size_t stackFor(const Case& c, size_t overhead) {
    return (c.budget + overhead + 15) / 16 * 16;
}

}  // namespace vestro::stack
