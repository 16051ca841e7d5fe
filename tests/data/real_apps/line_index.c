/*
 * line_index.c - an index of line starts for a large text buffer.
 *
 * Maps a byte offset to a line number and back in O(log n), keeps the
 * index up to date as text is inserted or removed, and reports simple
 * statistics. Used by the sample viewer to jump to a line quickly.
 */

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define INITIAL_CAPACITY 64
#define GROWTH_FACTOR 2

struct line_index {
	size_t *starts;    /* byte offset of the first byte of each line */
	size_t count;      /* number of lines (at least 1) */
	size_t capacity;   /* allocated entries in starts */
	size_t text_size;  /* bytes in the indexed text */
};

static int reserve(struct line_index *index, size_t wanted)
{
	size_t capacity = index->capacity ? index->capacity : INITIAL_CAPACITY;
	size_t *grown;

	if (wanted <= index->capacity)
		return 0;
	while (capacity < wanted)
		capacity *= GROWTH_FACTOR;
	grown = realloc(index->starts, capacity * sizeof(*grown));
	if (!grown)
		return -1;
	index->starts = grown;
	index->capacity = capacity;
	return 0;
}

struct line_index *line_index_new(void)
{
	struct line_index *index = calloc(1, sizeof(*index));

	if (!index)
		return NULL;
	if (reserve(index, 1) != 0) {
		free(index);
		return NULL;
	}
	index->starts[0] = 0;
	index->count = 1;
	return index;
}

void line_index_free(struct line_index *index)
{
	if (!index)
		return;
	free(index->starts);
	free(index);
}

/* Rebuilds the whole index from scratch. */
int line_index_build(struct line_index *index, const char *text, size_t size)
{
	size_t i;

	index->count = 1;
	index->starts[0] = 0;
	for (i = 0; i < size; i++) {
		if (text[i] != '\n')
			continue;
		if (reserve(index, index->count + 1) != 0)
			return -1;
		index->starts[index->count++] = i + 1;
	}
	index->text_size = size;
	return 0;
}

/* The line that holds byte `offset` (0-based), by binary search. */
size_t line_index_line_of(const struct line_index *index, size_t offset)
{
	size_t low = 0;
	size_t high = index->count;

	if (offset >= index->text_size)
		return index->count - 1;
	while (high - low > 1) {
		size_t middle = low + (high - low) / 2;

		if (index->starts[middle] <= offset)
			low = middle;
		else
			high = middle;
	}
	return low;
}

size_t line_index_start_of(const struct line_index *index, size_t line)
{
	if (line >= index->count)
		return index->text_size;
	return index->starts[line];
}

size_t line_index_length_of(const struct line_index *index, size_t line)
{
	size_t end;

	if (line >= index->count)
		return 0;
	if (line + 1 < index->count)
		end = index->starts[line + 1];
	else
		end = index->text_size;
	return end - index->starts[line];
}

/*
 * Text was inserted at `offset`: every line start after it moves by
 * `size`, and the new text may hold line breaks of its own.
 */
int line_index_insert(struct line_index *index, size_t offset,
		      const char *text, size_t size)
{
	size_t line = line_index_line_of(index, offset);
	size_t breaks = 0;
	size_t i, k;

	for (i = 0; i < size; i++)
		breaks += text[i] == '\n';
	if (reserve(index, index->count + breaks) != 0)
		return -1;

	memmove(&index->starts[line + 1 + breaks], &index->starts[line + 1],
		(index->count - line - 1) * sizeof(size_t));
	for (k = line + 1 + breaks; k < index->count + breaks; k++)
		index->starts[k] += size;

	k = line + 1;
	for (i = 0; i < size; i++) {
		if (text[i] == '\n')
			index->starts[k++] = offset + i + 1;
	}
	index->count += breaks;
	index->text_size += size;
	return 0;
}

/* `size` bytes were removed at `offset`. */
void line_index_remove(struct line_index *index, size_t offset, size_t size)
{
	size_t first = line_index_line_of(index, offset) + 1;
	size_t last = first;
	size_t k;

	while (last < index->count && index->starts[last] <= offset + size)
		last++;
	memmove(&index->starts[first], &index->starts[last],
		(index->count - last) * sizeof(size_t));
	index->count -= last - first;
	for (k = first; k < index->count; k++)
		index->starts[k] -= size;
	index->text_size -= size;
}

struct line_stats {
	size_t lines;
	size_t empty;
	size_t longest;
	double mean;
};

struct line_stats line_index_stats(const struct line_index *index)
{
	struct line_stats stats = { 0, 0, 0, 0.0 };
	size_t total = 0;
	size_t line;

	for (line = 0; line < index->count; line++) {
		size_t length = line_index_length_of(index, line);

		if (length <= 1)
			stats.empty++;
		if (length > stats.longest)
			stats.longest = length;
		total += length;
	}
	stats.lines = index->count;
	stats.mean = index->count ? (double)total / (double)index->count : 0.0;
	return stats;
}

#ifdef LINE_INDEX_SELF_TEST
#include <assert.h>
#include <stdio.h>

int main(void)
{
	const char text[] = "alpha\nbravo\n\ncharlie\n";
	struct line_index *index = line_index_new();
	struct line_stats stats;

	assert(index);
	assert(line_index_build(index, text, sizeof(text) - 1) == 0);
	assert(index->count == 5);
	assert(line_index_line_of(index, 0) == 0);
	assert(line_index_line_of(index, 6) == 1);
	assert(line_index_line_of(index, 12) == 2);
	assert(line_index_start_of(index, 3) == 13);

	assert(line_index_insert(index, 6, "x\ny\n", 4) == 0);
	assert(index->count == 7);
	assert(line_index_start_of(index, 2) == 8);
	line_index_remove(index, 6, 4);
	assert(index->count == 5);

	stats = line_index_stats(index);
	printf("%zu lines, %zu empty, longest %zu, mean %.2f\n",
	       stats.lines, stats.empty, stats.longest, stats.mean);
	line_index_free(index);
	return 0;
}
#endif
