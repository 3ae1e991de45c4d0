// The suggestion list of the tag input (zb-tags-input), as a pure function.

/** A tag the account knows (the snapshot's `tags`). */
export interface KnownTag {
  name: string;
  count: number;
  unlisted: boolean;
}

/** One suggestion: a known tag with its item count, or the typed text as a new tag (count null). */
export interface TagSuggestion {
  name: string;
  count: number | null;
  isNew: boolean;
}

/**
 * The known tags that are not on the item, differ from the typed text and whose lower-cased name starts with
 * the lower-cased typed text (unlisted ones only once something is typed), in the order given; then the
 * typed text itself as a new tag, when it is not empty and not already on the item. The typed text is
 * trimmed first, as Enter trims it before adding it.
 */
export function tagSuggestions(known: readonly KnownTag[], itemTags: readonly string[], typed: string): TagSuggestion[] {
  const text = typed.trim();
  const prefix = text.toLowerCase();
  const onItem = new Set(itemTags);
  const out: TagSuggestion[] = [];
  for (const tag of known) {
    if (onItem.has(tag.name) || tag.name === text) continue;
    if (tag.unlisted && !text) continue;
    if (!tag.name.toLowerCase().startsWith(prefix)) continue;
    out.push({ name: tag.name, count: tag.count, isNew: false });
  }
  if (text && !onItem.has(text)) out.push({ name: text, count: null, isNew: true });
  return out;
}

/** The tags after adding `typed` (trimmed): unchanged (the same array) when it is empty or already present. */
export function addTag(tags: readonly string[], typed: string): readonly string[] {
  const text = typed.trim();
  if (!text || tags.includes(text)) return tags;
  return [...tags, text];
}
