/*
 * Decides whether a name may be declared in the C++ output, by looking it up in fixed word lists
 * and, for most names, in the rule of the C output. The predicates widen one another: the keyword
 * test is the narrowest, IsReserved adds the macros, the output's own names and
 * c_gen::IsReservedMember, and IsReservedGlobal adds the C library's file-scope names on top. They
 * share one whole-word lookup, which compares case-sensitively. The lists are compile-time
 * constants and nothing here is modified, so the predicates can be called in any order. Each
 * answers only yes or no; none of them proposes another name.
 */
#include "gen/cpp/reserved.h"

#include <string>
#include <string_view>

#include "gen/c/reserved.h"
#include "gen/cpp/cpp.h"

namespace vexlin {

namespace {

// The keywords of C++20 with its alternative tokens; C++17 has no keyword
// that C++20 dropped.
constexpr std::string_view kKeywords =
    "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t "
    "char16_t char32_t class compl concept const consteval constexpr constinit const_cast "
    "continue co_await co_return co_yield decltype default delete do double dynamic_cast else "
    "enum explicit export extern false float for friend goto if inline int long mutable "
    "namespace new noexcept not not_eq nullptr operator or or_eq private protected public "
    "register reinterpret_cast requires return short signed sizeof static static_assert "
    "static_cast struct switch template this thread_local throw true try typedef typeid "
    "typename union unsigned using virtual void volatile wchar_t while xor xor_eq";

// Object-like macros of the C library headers that the standard headers
// pull in (glibc) beyond those that the C output reserves.
constexpr std::string_view kMacros =
    "EOF BUFSIZ FILENAME_MAX FOPEN_MAX L_tmpnam TMP_MAX RAND_MAX SEEK_SET SEEK_CUR SEEK_END "
    "VEXLIN_CPP_SUPPORT_1";

// The names that the C library declares at file scope (functions, types,
// enumerators) where the standard headers that the output includes pull it
// in: glibc's, as libstdc++ 12 includes it at -std=c++17 and -std=c++20,
// which clang 14 uses too. A namespace of a package by such a name would be
// another kind of entity.
constexpr std::string_view kGlobals =
    "FILE PTHREAD_CANCEL_ASYNCHRONOUS PTHREAD_CANCEL_DEFERRED PTHREAD_CANCEL_DISABLE "
    "PTHREAD_CANCEL_ENABLE PTHREAD_CREATE_DETACHED PTHREAD_CREATE_JOINABLE "
    "PTHREAD_EXPLICIT_SCHED PTHREAD_INHERIT_SCHED PTHREAD_MUTEX_ADAPTIVE_NP "
    "PTHREAD_MUTEX_DEFAULT PTHREAD_MUTEX_ERRORCHECK PTHREAD_MUTEX_ERRORCHECK_NP "
    "PTHREAD_MUTEX_FAST_NP PTHREAD_MUTEX_NORMAL PTHREAD_MUTEX_RECURSIVE "
    "PTHREAD_MUTEX_RECURSIVE_NP PTHREAD_MUTEX_ROBUST PTHREAD_MUTEX_ROBUST_NP "
    "PTHREAD_MUTEX_STALLED PTHREAD_MUTEX_STALLED_NP PTHREAD_MUTEX_TIMED_NP "
    "PTHREAD_PRIO_INHERIT PTHREAD_PRIO_NONE PTHREAD_PRIO_PROTECT PTHREAD_PROCESS_PRIVATE "
    "PTHREAD_PROCESS_SHARED PTHREAD_RWLOCK_DEFAULT_NP PTHREAD_RWLOCK_PREFER_READER_NP "
    "PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP PTHREAD_RWLOCK_PREFER_WRITER_NP "
    "PTHREAD_SCOPE_PROCESS PTHREAD_SCOPE_SYSTEM a64l abort abs access acct alarm aligned_alloc "
    "alloca arc4random arc4random_buf arc4random_uniform asctime asctime_r asprintf "
    "at_quick_exit atexit atof atoi atol atoll basename bcmp bcopy blkcnt64_t blkcnt_t "
    "blksize_t brk bsearch btowc bzero caddr_t calloc canonicalize_file_name char_type chdir "
    "chown chroot clearenv clearerr clearerr_unlocked clock clock_adjtime clock_getcpuclockid "
    "clock_getres clock_gettime clock_nanosleep clock_settime clock_t clockid_t clone close "
    "close_range closefrom comparison_fn_t confstr cookie_close_function_t "
    "cookie_io_functions_t cookie_read_function_t cookie_seek_function_t "
    "cookie_write_function_t copy_file_range cpu_set_t crypt ctermid ctime ctime_r cuserid "
    "daddr_t daemon daylight dest dev_t difftime div div_t dprintf drand48 drand48_data "
    "drand48_r dup dup2 dup3 duplocale dysize eaccess ecvt ecvt_r endusershell environ erand48 "
    "erand48_r error_t euidaccess execl execle execlp execv execve execveat execvp execvpe "
    "exit explicit_bzero faccessat fchdir fchown fchownat fclose fcloseall fcvt fcvt_r fd_mask "
    "fd_set fdatasync fdopen feof feof_unlocked ferror ferror_unlocked fexecve fflush "
    "fflush_unlocked ffs ffsl ffsll fgetc fgetc_unlocked fgetpos fgetpos64 fgets "
    "fgets_unlocked fgetwc fgetwc_unlocked fgetws fgetws_unlocked fileno fileno_unlocked "
    "flockfile fmemopen fmtflags fopen fopen64 fopencookie fork fpathconf fpos64_t fpos_t "
    "fprintf fputc fputc_unlocked fputs fputs_unlocked fputwc fputwc_unlocked fputws "
    "fputws_unlocked fread fread_unlocked free freelocale freopen freopen64 fsblkcnt64_t "
    "fsblkcnt_t fscanf fseek fseeko fseeko64 fsetpos fsetpos64 fsfilcnt64_t fsfilcnt_t fsid_t "
    "fsync ftell ftello ftello64 ftruncate ftruncate64 ftrylockfile funlockfile fwide fwprintf "
    "fwrite fwrite_unlocked fwscanf gcvt get_current_dir_name getc getc_unlocked getchar "
    "getchar_unlocked getcpu getcwd getdate getdate_err getdate_r getdelim getdomainname "
    "getdtablesize getegid getentropy getenv geteuid getgid getgroups gethostid gethostname "
    "getline getloadavg getlogin getlogin_r getopt getpagesize getpass getpgid getpgrp getpid "
    "getppid getpt getresgid getresuid getsid getsubopt gettid getuid getusershell getw getwc "
    "getwc_unlocked getwchar getwchar_unlocked getwd gid_t gmtime gmtime_r grantpt "
    "group_member id_t index initstate initstate_r ino64_t ino_t int16_t int32_t int64_t "
    "int8_t int_fast16_t int_fast32_t int_fast64_t int_fast8_t int_least16_t int_least32_t "
    "int_least64_t int_least8_t int_type intmax_t intptr_t isalnum isalnum_l isalpha isalpha_l "
    "isascii isatty isblank isblank_l iscntrl iscntrl_l isctype isdigit isdigit_l isgraph "
    "isgraph_l islower islower_l isprint isprint_l ispunct ispunct_l isspace isspace_l isupper "
    "isupper_l iswalnum iswalnum_l iswalpha iswalpha_l iswblank iswblank_l iswcntrl iswcntrl_l "
    "iswctype iswctype_l iswdigit iswdigit_l iswgraph iswgraph_l iswlower iswlower_l iswprint "
    "iswprint_l iswpunct iswpunct_l iswspace iswspace_l iswupper iswupper_l iswxdigit "
    "iswxdigit_l isxdigit isxdigit_l itimerspec jrand48 jrand48_r key_t l64a labs lchown "
    "lcong48 lcong48_r lconv ldiv ldiv_t link linkat llabs lldiv lldiv_t locale_t localeconv "
    "localtime localtime_r lockf lockf64 loff_t lrand48 lrand48_r lseek lseek64 malloc "
    "max_align_t mblen mbrlen mbrtowc mbsinit mbsnrtowcs mbsrtowcs mbstate_t mbstowcs mbtowc "
    "memccpy memchr memcmp memcpy memfrob memmem memmove mempcpy memrchr memset mkdtemp "
    "mkostemp mkostemp64 mkostemps mkostemps64 mkstemp mkstemp64 mkstemps mkstemps64 mktemp "
    "mktime mode_t mrand48 mrand48_r mutex nanosleep newlocale nice nlink_t nrand48 nrand48_r "
    "object obstack obstack_printf obstack_vprintf off64_t off_t on_exit open_memstream "
    "open_wmemstream optarg opterr optind optopt pathconf pause pclose period perror pid_t "
    "pipe pipe2 pointer popen posix_memalign posix_openpt pread pread64 printf profil "
    "program_invocation_name program_invocation_short_name pselect pthread_atfork "
    "pthread_attr_destroy pthread_attr_getaffinity_np pthread_attr_getdetachstate "
    "pthread_attr_getguardsize pthread_attr_getinheritsched pthread_attr_getschedparam "
    "pthread_attr_getschedpolicy pthread_attr_getscope pthread_attr_getsigmask_np "
    "pthread_attr_getstack pthread_attr_getstackaddr pthread_attr_getstacksize "
    "pthread_attr_init pthread_attr_setaffinity_np pthread_attr_setdetachstate "
    "pthread_attr_setguardsize pthread_attr_setinheritsched pthread_attr_setschedparam "
    "pthread_attr_setschedpolicy pthread_attr_setscope pthread_attr_setsigmask_np "
    "pthread_attr_setstack pthread_attr_setstackaddr pthread_attr_setstacksize pthread_attr_t "
    "pthread_barrier_destroy pthread_barrier_init pthread_barrier_t pthread_barrier_wait "
    "pthread_barrierattr_destroy pthread_barrierattr_getpshared pthread_barrierattr_init "
    "pthread_barrierattr_setpshared pthread_barrierattr_t pthread_cancel pthread_clockjoin_np "
    "pthread_cond_broadcast pthread_cond_clockwait pthread_cond_destroy pthread_cond_init "
    "pthread_cond_signal pthread_cond_t pthread_cond_timedwait pthread_cond_wait "
    "pthread_condattr_destroy pthread_condattr_getclock pthread_condattr_getpshared "
    "pthread_condattr_init pthread_condattr_setclock pthread_condattr_setpshared "
    "pthread_condattr_t pthread_create pthread_detach pthread_equal pthread_exit "
    "pthread_getaffinity_np pthread_getattr_default_np pthread_getattr_np "
    "pthread_getconcurrency pthread_getcpuclockid pthread_getname_np pthread_getschedparam "
    "pthread_getspecific pthread_join pthread_key_create pthread_key_delete pthread_key_t "
    "pthread_mutex_clocklock pthread_mutex_consistent pthread_mutex_consistent_np "
    "pthread_mutex_destroy pthread_mutex_getprioceiling pthread_mutex_init pthread_mutex_lock "
    "pthread_mutex_setprioceiling pthread_mutex_t pthread_mutex_timedlock "
    "pthread_mutex_trylock pthread_mutex_unlock pthread_mutexattr_destroy "
    "pthread_mutexattr_getprioceiling pthread_mutexattr_getprotocol "
    "pthread_mutexattr_getpshared pthread_mutexattr_getrobust pthread_mutexattr_getrobust_np "
    "pthread_mutexattr_gettype pthread_mutexattr_init pthread_mutexattr_setprioceiling "
    "pthread_mutexattr_setprotocol pthread_mutexattr_setpshared pthread_mutexattr_setrobust "
    "pthread_mutexattr_setrobust_np pthread_mutexattr_settype pthread_mutexattr_t pthread_once "
    "pthread_once_t pthread_rwlock_clockrdlock pthread_rwlock_clockwrlock "
    "pthread_rwlock_destroy pthread_rwlock_init pthread_rwlock_rdlock pthread_rwlock_t "
    "pthread_rwlock_timedrdlock pthread_rwlock_timedwrlock pthread_rwlock_tryrdlock "
    "pthread_rwlock_trywrlock pthread_rwlock_unlock pthread_rwlock_wrlock "
    "pthread_rwlockattr_destroy pthread_rwlockattr_getkind_np pthread_rwlockattr_getpshared "
    "pthread_rwlockattr_init pthread_rwlockattr_setkind_np pthread_rwlockattr_setpshared "
    "pthread_rwlockattr_t pthread_self pthread_setaffinity_np pthread_setattr_default_np "
    "pthread_setcancelstate pthread_setcanceltype pthread_setconcurrency pthread_setname_np "
    "pthread_setschedparam pthread_setschedprio pthread_setspecific pthread_spin_destroy "
    "pthread_spin_init pthread_spin_lock pthread_spin_trylock pthread_spin_unlock "
    "pthread_spinlock_t pthread_t pthread_testcancel pthread_timedjoin_np pthread_tryjoin_np "
    "pthread_yield ptrdiff_t ptsname ptsname_r putc putc_unlocked putchar putchar_unlocked "
    "putenv puts putw putwc putwc_unlocked putwchar putwchar_unlocked pwrite pwrite64 qecvt "
    "qecvt_r qfcvt qfcvt_r qgcvt qsort qsort_r quad_t quick_exit rand rand_r random "
    "random_data random_r rawmemchr read readlink readlinkat realloc reallocarray realpath "
    "register_t remove rename renameat renameat2 res revoke rewind rindex rmdir rpmatch "
    "rsize_t sbrk scanf sched_get_priority_max sched_get_priority_min sched_getaffinity "
    "sched_getcpu sched_getparam sched_getscheduler sched_param sched_rr_get_interval "
    "sched_setaffinity sched_setparam sched_setscheduler sched_yield secure_getenv seed48 "
    "seed48_r select sentry setbuf setbuffer setdomainname setegid setenv seteuid setgid "
    "sethostid sethostname setlinebuf setlocale setlogin setns setpgid setpgrp setregid "
    "setresgid setresuid setreuid setsid setstate setstate_r setuid setusershell setvbuf "
    "sigabbrev_np sigdescr_np sigevent sigmask sigset_t size_t sleep snprintf socklen_t "
    "sprintf srand srand48 srand48_r srandom srandom_r sscanf ssize_t std stderr stdin stdout "
    "stpcpy stpncpy strcasecmp strcasecmp_l strcasestr strcat strchr strchrnul strcmp strcoll "
    "strcoll_l strcpy strcspn strdup streambuf_type strerror strerror_l strerror_r "
    "strerrordesc_np strerrorname_np strfromd strfromf strfromf32 strfromf32x strfromf64 "
    "strfromf64x strfroml strfry strftime strftime_l strlen strncasecmp strncasecmp_l strncat "
    "strncmp strncpy strndup strnlen strpbrk strptime strptime_l strrchr strsep strsignal "
    "strspn strstr strtod strtod_l strtof strtof32 strtof32_l strtof32x strtof32x_l strtof64 "
    "strtof64_l strtof64x strtof64x_l strtof_l strtok strtok_r strtol strtol_l strtold "
    "strtold_l strtoll strtoll_l strtoq strtoul strtoul_l strtoull strtoull_l strtouq "
    "strverscmp strxfrm strxfrm_l suseconds_t swab swap swprintf swscanf symlink symlinkat "
    "sync syncfs syscall sysconf system tcgetpgrp tcsetpgrp tempnam time time_t timegm "
    "timelocal timer_create timer_delete timer_getoverrun timer_gettime timer_settime timer_t "
    "timespec timespec_get timespec_getres timeval timex timezone tinfo tm tmpfile tmpfile64 "
    "tmpnam tmpnam_r toascii tolower tolower_l toupper toupper_l towctrans towctrans_l "
    "towlower towlower_l towupper towupper_l traits_type truncate truncate64 ttyname ttyname_r "
    "ttyslot type tzname tzset u_char u_int u_int16_t u_int32_t u_int64_t u_int8_t u_long "
    "u_quad_t u_short ualarm uid_t uint uint16_t uint32_t uint64_t uint8_t uint_fast16_t "
    "uint_fast32_t uint_fast64_t uint_fast8_t uint_least16_t uint_least32_t uint_least64_t "
    "uint_least8_t uintmax_t uintptr_t ulong ungetc ungetwc unlink unlinkat unlockpt unsetenv "
    "unshare useconds_t uselocale ushort usleep va_list valloc vasprintf vdprintf vfork "
    "vfprintf vfscanf vfwprintf vfwscanf vhangup vprintf vscanf vsnprintf vsprintf vsscanf "
    "vswprintf vswscanf vwprintf vwscanf wcpcpy wcpncpy wcrtomb wcscasecmp wcscasecmp_l wcscat "
    "wcschr wcschrnul wcscmp wcscoll wcscoll_l wcscpy wcscspn wcsdup wcsftime wcsftime_l "
    "wcslen wcsncasecmp wcsncasecmp_l wcsncat wcsncmp wcsncpy wcsnlen wcsnrtombs wcspbrk "
    "wcsrchr wcsrtombs wcsspn wcsstr wcstod wcstod_l wcstof wcstof32 wcstof32_l wcstof32x "
    "wcstof32x_l wcstof64 wcstof64_l wcstof64x wcstof64x_l wcstof_l wcstok wcstol wcstol_l "
    "wcstold wcstold_l wcstoll wcstoll_l wcstombs wcstoq wcstoul wcstoul_l wcstoull wcstoull_l "
    "wcstouq wcswcs wcswidth wcsxfrm wcsxfrm_l wctob wctomb wctrans wctrans_l wctrans_t wctype "
    "wctype_l wctype_t wcwidth wint_t wmemchr wmemcmp wmemcpy wmemmove wmempcpy wmemset "
    "wprintf write wscanf";

// The names that the output uses unqualified beside its own declarations.
constexpr std::string_view kOwn =
    "std vexlin size_max list_max depth_max vexlin_size vexlin_put vexlin_get encoded_size "
    "encode_to encode decode View read vexlin_view";

// listed tells whether s is one of the words, which single spaces separate.
bool listed(std::string_view words, std::string_view s) {
  // Padding both the list and s with a space makes the substring search match whole words, the
  // first and last of the list included: "or" is found as an entry of its own and not inside
  // "operator", while "co" is not found although "co_await" is there. A name with a space must be
  // refused first, since "and and_eq" would otherwise match across two neighbouring entries. An
  // empty s is never listed. This relies on one space between words: each piece of a list's
  // literal but the last ends in a space, without which two entries would fuse and neither would
  // be found.
  return !s.empty() && s.find(' ') == std::string_view::npos &&
         (" " + std::string(words) + " ").find(" " + std::string(s) + " ") != std::string::npos;
}

}  // namespace

// The match is exact, so "class" is a keyword, but "Class" and "class_" are not. Words that C++
// treats specially only in some contexts, such as "final" and "override", are absent from the list
// and give false, as they are valid identifiers elsewhere. An empty name gives false too. This one
// is a member of vexlin rather than of cpp_gen, and IsReserved below finds it through the
// enclosing namespace.
bool IsCppKeyword(std::string_view s) { return listed(kKeywords, s); }

namespace cpp_gen {

// Every name that IsReserved refuses is refused here as well, but not the other way round, so a
// name that passes this test also passes IsReserved. The extra list is kept apart because its
// names clash only at file scope: a declaration inside a package's namespace hides the C library's
// global one instead of redeclaring it. For example, "time" is true here because kGlobals holds
// it, whatever IsReserved says, while "time_" is false. A word added to kGlobals therefore
// restricts outermost namespaces only; one that must be barred everywhere belongs in a list that
// IsReserved reads.
bool IsReservedGlobal(std::string_view s) { return IsReserved(s) || listed(kGlobals, s); }

// The three lists are tested with the name as it stands, and only the C rule depends on how it
// ends. No entry of these lists ends in "_", so a name with a trailing "_" is never reserved:
// "class" is true through the keywords and "EOF" through kMacros, but "class_" and "EOF_" match no
// list and skip the C rule. An entry ending in "_" would break that. The empty check has to come
// before back(), which is undefined on an empty view; an empty name gives false, so whether a name
// is present at all is for the caller to check.
bool IsReserved(std::string_view s) {
  // The C output's rule covers the keywords of C and C++ and the macros of
  // the C headers, some of them patterns (E and a capital, as errno.h's),
  // out of which one "_" takes a name: only a name without a trailing "_"
  // is tested against it.
  return IsCppKeyword(s) || listed(kMacros, s) || listed(kOwn, s) ||
         (!s.empty() && s.back() != '_' && c_gen::IsReservedMember(s));
}

}  // namespace cpp_gen

}  // namespace vexlin
