/*
 * libvestro: the device's users and container users ("personas"), mount points, storage state and
 * file labels, answered from the platform's own files, properties and calls.
 *
 * Every function reads the platform's state afresh, keeps nothing between calls and may be called
 * from any thread. Diagnostics go to the platform log under the tag "libvestro". A null pointer
 * argument gives the function's failure value, and nothing is read, called or logged (dump_mac,
 * whose job is the line, shows it as empty text).
 */
#pragma once

#include <stdint.h>
#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* User record files: "/data/system/users/<id>.xml", "/data/system/users/<id>/<id>.xml" and the
 * persona list "/data/system/users/0/personalist.xml". */

/** Returns the length of the next newline-terminated line read from fd into buf (newline kept and
 * counted, NUL after it), 0 at end of file, or -1 with errno set (EINVAL for a line that does not
 * fit in size - 1 bytes or that lacks its newline). */
int readline(int fd, char* buf, int size);

/** Returns 0 after copying the double-quoted value that follows the first key in line into token
 * (at least 64 bytes; at most 63 bytes of value, NUL-filled); -1 when key is absent. */
int parse_token(const char* line, const char* key, char* token);

/** Returns the "flags=" word of the user's record file; 0 when it is missing or holds none. */
int getUserFlagsXml(int user_id);

/** Returns the "attributes=" word of the user's record file; 0 when it is missing or holds none. */
int getUserAttributes(int user_id);

/** Returns a read-only descriptor of the user's record file, owned by the caller; -1 on failure. */
int openUserInfo(int user_id);

/** Returns a read-only descriptor of the persona record file, owned by the caller; -1 on error. */
int openPersonaInfo(int user_id);

/** Returns 0 after writing the persona record file's path into path (at least 4096 bytes). */
int getUserXmlPath(int user_id, char* path);

/* The userinfo property "persist.sys.zelk.userinfo": "id,flags:id,flags...", or "none" for unset.
 * Lists passed in by the caller are cut in place. */

/** Returns the flags word of the first entry of list for user_id; 0 when there is none. */
int getUserFlagsProp(int user_id, char* list);

/** Returns the user's flags word: from the userinfo property when set, else the record file. */
int getUserFlags(int user_id);

/** Returns how many IDs of list whose flags have bit 0x20 were stored in ids, at most capacity. */
int scanZelkUsers(int* ids, uint64_t capacity, char* list);

/** Returns how many "user id=" values of the persona list were stored in ids, at most capacity. */
int scanLegacyPersonas(int* ids, uint64_t capacity);

/** Returns the personas stored in ids, at most capacity: from the userinfo property when it is set,
 * else from the persona list. */
int scanZelkPersonas(int* ids, uint64_t capacity);

/* User kinds. Predicates return 1 or 0. */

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

/** Returns 0 when the persona's state is "SUPER_LOCKED" or it has no persona record file, -1 when
 * the file holds no state, otherwise the nonzero strcmp() of the state with "SUPER_LOCKED". */
int isPersonaSuperLocked(int user_id);

/** Returns 1 when the UID may use the external SD card: always, unless it belongs to a persona
 * whose record file denies it. */
int canUseExtSdcard(uid_t uid);

/* Mounts and storage. */

/** Returns 1 when path is, exactly, a mount point listed in "/proc/mounts". */
int isMountedPath(const char* path);

/** Returns 0 after force-unmounting, last listed first, up to 64 mount points that begin with
 * prefix; -1 when "/proc/mounts" cannot be read or any unmount failed. */
int umount_sub_dirs(const char* prefix);

/** Returns 1 when anything exists at path (stat() succeeds), else 0. */
int isDirectory(const char* path);

/** Returns 1 unless "external_storage.sdcardfs.enabled" is 0. */
int isSdcardfsEnabled(void);

/** Returns 1 when "ro.crypto.type" is "file". */
int isFBESupported(void);

/** Returns 0 when device encryption is in progress (or in an unknown state), -1 when it is not. */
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

/** Returns mac->category after splitting context (cut in place at ':') into mac; NULL when it
 * holds fewer than five parts or is NULL. */
char* parse_mac(char* context, mac_info* mac);

/** Returns the log write's result after logging prefix and the five fields of mac. */
int dump_mac(const char* prefix, const mac_info* mac);

/** Returns restoreCon(path) after logging user_id. */
int setCategory(int user_id, const char* path);

/** Returns 0 when path lies in a shared-storage tree (left alone) or its labels were restored;
 * otherwise the platform's negative result. */
int restoreCon(const char* path);

__END_DECLS
