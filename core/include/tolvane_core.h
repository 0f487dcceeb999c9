/* The back end's only entry points. Commands go in as UTF-8 JSON text;
 * replies and events come out, one JSON text each, through core_poll.
 * All four may be called from any thread; none blocks on back-end work. */
#ifndef TOLVANE_CORE_H
#define TOLVANE_CORE_H

#include <stdint.h>

#ifdef __cplusplus
/* Nothing thrown inside the back end ever crosses these functions. */
#define CORE_NOEXCEPT noexcept
extern "C" {
#else
#define CORE_NOEXCEPT
#endif

/* Starts the back end on data_dir (NULL or "" selects the default folder).
 * Returns 0 when started (or already started), 1 on failure, in which case a
 * "toast" event explaining why is queued. */
int core_start(const char* data_dir) CORE_NOEXCEPT;

/* Submits one command; returns its request id (never 0), or 0 when the back
 * end is not started. The text is copied before this returns. */
uint64_t core_send(const char* command_json) CORE_NOEXCEPT;

/* Pops the oldest queued reply or event, or returns NULL when there is none.
 * The caller owns the string until it passes it to core_free_string. */
char* core_poll(void) CORE_NOEXCEPT;

/* Releases a string returned by core_poll; NULL is ignored. */
void core_free_string(char* s) CORE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
