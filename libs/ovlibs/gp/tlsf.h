#pragma once
// Two-level segregated-fit allocator over caller-supplied memory, 64-bit layout.
// Allocation and release run in constant time and never enter the operating
// system. There is no lock inside: the owner serialises every call.

#include <cstddef>

using tlsf_t = void*;
using pool_t = void*;

// Control structure only, at the start of mem. Null when mem is not 8-byte aligned.
tlsf_t tlsf_create(void* mem);
// Control structure at the start of mem, the rest of the bytes as its first pool
// (this is the two-argument "create" the memory pools call). Null when mem is
// unaligned or too short for the control structure; a rest too small for a pool
// leaves an allocator without one.
tlsf_t tlsf_create_with_pool(void* mem, size_t bytes);

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes);

void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
// align must be a power of two; anything up to 8 gives the base alignment.
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* ptr);
size_t tlsf_block_size(void* ptr);

size_t tlsf_size();          // control structure: 6536
size_t tlsf_align_size();    // 8
size_t tlsf_block_size_min();
size_t tlsf_block_size_max();
size_t tlsf_pool_overhead(); // first block's header and the closing sentinel
size_t tlsf_alloc_overhead();

// Diagnostics. The walker visits every block of a pool (not the sentinel) in
// address order; the check returns the number of broken invariants found.
using tlsf_walker = void (*)(void* ptr, size_t size, int used, void* user);
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);
