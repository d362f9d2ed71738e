// SPDX-License-Identifier: Apache-2.0
/*
 * libvestro: the device's users and container users ("personas"), mount points, storage state and
 * file labels, answered from the platform's own files, properties and calls.
 *
 * Every function reads the platform's state afresh, keeps nothing between calls and may be called
 * from any thread, with a small stack: its working memory is a few fixed buffers on the caller's
 * stack, at most 10 KB. Diagnostics go to the platform log under the tag "libvestro". A null
 * pointer argument gives the function's failure value, stated with each function below, and
 * nothing is read, called or logged (dump_mac, whose job is the line, shows it as empty text).
 * Descriptors the library opens for itself are closed before it returns, whatever their number (0
 * included, where the caller has closed its standard input).
 */
#pragma once

#include <stdint.h>
#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* User record files: the record file "/data/system/users/<id>.xml", the persona record file
 * "/data/system/users/<id>/<id>.xml" (the ID in signed decimal) and the persona list
 * "/data/system/users/0/personalist.xml". They are read, never written, as lines that each end in
 * a newline; a value is found by its key alone (a fixed text ending in "=", such as "flags="),
 * on the first line that holds the key, provided that this line and every line before it ends in
 * its newline and is at most 5119 bytes long, newline included. A NUL byte inside a line hides the
 * rest of that line. Numbers are read as a leading integer: white space skipped, an optional sign,
 * the decimal digits up to the first other byte, 0 without digits; out of range, the value
 * saturates at 64 bits and keeps its low 32 bits, so a word written unsigned keeps its bits. */

/** Returns the length of the next line read from fd into buf (its newline kept and counted, a NUL
 * stored after it), 0 at end of file before any byte, or -1 with errno set: EINVAL for a null buf,
 * a size of 1 or less (nothing read), a line that does not fit in size - 1 bytes (the descriptor
 * then stands inside it) or a last line without its newline (consumed); a read's own errno
 * otherwise. It reads one byte a call, so the descriptor is left just after the line; interrupted
 * reads are repeated.
 * The exported name is the interface, and it is GNU readline's too: in a program that links both
 * libraries, the one named first on the link line (-lvestro before -lreadline) provides readline
 * for the whole program. */
int readline(int fd, char* buf, int size);

/** Returns 0 after copying the value that follows the first occurrence of key in line (up to the
 * line's first NUL) into token, at least 64 bytes: at most 63 bytes of value, then NULs. The value
 * is what stands between the quote right after the key and the next quote; without a closing
 * quote, the rest of the line (its newline included); without any quote, the whole rest; with
 * text before the first quote, the rest from its second byte to the quote after the first.
 * Returns -1, token untouched, when key is absent, when any argument is null, and when no memory
 * is left for the copy of the line it cuts (logged as "memory error to parse persona xml"). */
int parse_token(const char* line, const char* key, char* token);

/** Returns the "flags=" word of the user's record file; 0 when the file cannot be opened (logged
 * as "Couldn't open the File - <path> - <error text>") or holds no reachable "flags=". */
int getUserFlagsXml(int user_id);

/** Returns the "attributes=" word of the user's record file, read as getUserFlagsXml reads its
 * word; 0 when the file cannot be opened (logged) or holds no reachable "attributes=". */
int getUserAttributes(int user_id);

/** Returns a descriptor of the user's record file, opened read-only with no other flag (not
 * close-on-exec) and standing at its start, owned by the caller; it may be 0. -1 when the file
 * cannot be opened, logged as "ZELK_SDCARD: Couldn't open the File - <path> - <error text>". */
int openUserInfo(int user_id);

/** Returns a descriptor of the user's persona record file, as openUserInfo does; -1 on failure. */
int openPersonaInfo(int user_id);

/** Returns 0 after writing the persona record file's path, the one openPersonaInfo opens, into
 * path (at least 4096 bytes); -1 for a null path. It opens, checks and logs nothing. */
int getUserXmlPath(int user_id, char* path);

/* The userinfo property "persist.sys.zelk.userinfo": a list "id,flags:id,flags...", or exactly
 * "none" for unset. A list is read entry by entry, as strtok_r() cuts it with the separator set
 * changing at every cut: "," ends an ID and ":" ends a flags word, runs of a separator count as
 * one, and an ID without a flags word after it has the flags word 0. IDs and flags words are read
 * as leading integers, as the record files' numbers are. Lists passed in by the caller are cut in
 * place. */

/** Returns the flags word of the first entry of list for user_id; 0 when there is none, and for a
 * null list. */
int getUserFlagsProp(int user_id, char* list);

/** Returns the user's flags word: from the userinfo property when it is set, else from the user's
 * record file (getUserFlagsXml). */
int getUserFlags(int user_id);

/** Returns how many IDs of list whose flags have bit 0x20 were stored in ids, in list order, at
 * most capacity; the cutting stops once capacity IDs are stored, and a capacity of 0 leaves list
 * as it was. 0 for a null ids or list. */
int scanZelkUsers(int* ids, uint64_t capacity, char* list);

/** Returns how many "user id=" values of the persona list were stored in ids, in file order, at
 * most capacity, each logged as "user id=: <id>"; 0 without the list, and for a null ids. */
int scanLegacyPersonas(int* ids, uint64_t capacity);

/** Returns how many personas were stored in ids, at most capacity: from the userinfo property, as
 * scanZelkUsers finds them, when it is set, else from the persona list (scanLegacyPersonas). 0
 * for a null ids, with neither read. */
int scanZelkPersonas(int* ids, uint64_t capacity);

/* User kinds. Predicates return 1 or 0. A persona is a user whose ID is at least 10 and not a
 * dual-app ID (95 to 99), and whose flags word (getUserFlags) has bit 0x20 and none of the bits
 * 0x20010004; the ID ranges answer before any flags are read, and a UID below 1000000 reads
 * nothing. */

/** Returns the user ID of an application UID (uid / 100000). */
int getUserId(uid_t uid);

/** Returns 1 when the UID belongs to a persona. */
int isPersona(uid_t uid);

/** Returns 1 when the user is a persona. */
int isManagedProfile(int user_id);

/** Returns 1 when the user is a persona; the same test as isManagedProfile. */
int isZelkUser(int user_id);

/** Returns 0: no user is a secure persona. */
int isSecurePersona(int user_id);

/** Returns 1 for the dual-app user IDs 95 to 99. */
int isDualAppUserId(int user_id);

/** Returns 1 for the Sheltra user IDs 150 to 160. */
int isSheltra(int user_id);

/** Returns 1 when the user's attributes word has the premium-container bit. */
int isPremiumContainer(int user_id);

/** Returns 1 when the user's flags word has the CL-container bit. */
int isCLContainer(int user_id);

/** Returns 1 when the user's flags word has either Morwick bit. */
int isMorwickUser(int user_id);

/** Returns 1 for user 0 when "persist.sys.zelk.device_owner" is true. */
int isDeviceOwner(int user_id);

/* Container state. */

/** Returns 0 when the "personastate=" value of the persona record file is "SUPER_LOCKED" or the
 * file cannot be opened (logged), -1 when the file holds no reachable state, otherwise the nonzero
 * strcmp() of the state with "SUPER_LOCKED". A state found is logged as "Persona Super Locked:
 * <state>". */
int isPersonaSuperLocked(int user_id);

/** Returns 1 when the UID may use the external SD card: always, unless it belongs to a persona
 * whose record file holds no reachable "attributes=" or one without bit 0x80. A record file that
 * cannot be opened is logged with the "ZELK_SDCARD: " prefix and denies nothing. */
int canUseExtSdcard(uid_t uid);

/* Mounts and storage. The kernel's mount table "/proc/mounts" is read afresh on every call, exactly
 * as the kernel writes it (escapes such as \040 stay as they are); the items of a line (device,
 * mount point, file-system type, options) are separated by white space and taken as at most 255
 * bytes each. */

/** Returns 1 when path is the mount point of a line of "/proc/mounts", compared whole; a mount
 * point longer than 255 bytes is compared as its first 255 bytes, so a path of those 255 bytes
 * matches it. The table is read in pieces of at most 1023 bytes, each piece's last byte (the
 * newline of an ordinary line) dropped and the piece read up to any NUL: a mount point in the first
 * piece of a longer line is found, a continuation piece is compared like any other line, and a
 * piece with fewer than two items is compared with the mount point last read (the empty text
 * before any). 0 for a null path, and when the table cannot be opened (logged). */
int isMountedPath(const char* path);

/** Returns 0 after force-unmounting (MNT_FORCE), the one listed last first, the mount points of
 * "/proc/mounts" that begin with prefix, compared as bytes (so "/mnt/a" also reaches "/mnt/abc"),
 * at most 64 of them. The table is read a line at a time, of any length: each line's second item,
 * its first 255 bytes read up to any NUL, is its mount point; the rest of an over-long item is
 * dropped, not read as the next item, and a line without a second item gives none. Returns -1
 * when the table cannot be opened (logged), for a null prefix, and when any unmount failed: each
 * failure is logged with its error text except EINVAL (no longer a mount point), and the walk goes
 * on. A mount point that cannot be copied for want of memory is logged, still takes one of the 64
 * places and is not unmounted. */
int umount_sub_dirs(const char* prefix);

/** Returns 1 when anything exists at path (stat() succeeds, links followed, whatever its type),
 * else 0; 0 for a null path. */
int isDirectory(const char* path);

/** Returns 1 unless the property "external_storage.sdcardfs.enabled" reads as the integer 0. */
int isSdcardfsEnabled(void);

/** Returns 1 when the property "ro.crypto.type" is exactly "file". */
int isFBESupported(void);

/** Returns 0 when device encryption is in progress ("vold.decrypt" is
 * "trigger_restart_min_framework", or a value this library does not know), -1 when it is not: file
 * encryption ("ro.crypto.type" is "file"), "vold.decrypt" unset or "trigger_restart_framework". */
int isOdeInProgress(void);

/* Security contexts and labels. */

/** The five parts of a security context "u:object:context:s:category", each NUL-terminated. */
typedef struct mac_info {
    char u[128];
    char object[128];
    char context[128];
    char s[128];
    char category[128];
} mac_info;

/** Returns mac->category after splitting context, such as "u:object_r:app_data_file:s0:c512,c768",
 * in place at ':' into the five fields of mac, cleared first: runs of ':' are skipped, each part is
 * cut to 127 bytes and a sixth part is left alone; the context is logged before the split. NULL
 * when it holds fewer than five parts (mac then holds those found), when context is NULL (then
 * *mac, if mac is not NULL, is cleared, as for a context without parts) or when mac is NULL
 * (context left whole). */
char* parse_mac(char* context, mac_info* mac);

/** Returns the log write's result after logging prefix and the five fields of mac; a null prefix
 * or mac shows as empty text. */
int dump_mac(const char* prefix, const mac_info* mac);

/** Returns restoreCon(path) after logging user_id; for a null path, -1 with errno set to EINVAL,
 * nothing logged. */
int setCategory(int user_id, const char* path);

/** Returns 0 when path lies in one of the shared-storage trees "/mnt/runtime", "/storage/emulated"
 * and "/data/zelk/sdcard", or below one (left alone, logged), or when the platform restored its
 * labels, with the flags word 0x110; otherwise the platform's negative result, logged. For a null
 * path, the library's own -1 with errno set to EINVAL: nothing is relabelled or logged. */
int restoreCon(const char* path);

__END_DECLS
