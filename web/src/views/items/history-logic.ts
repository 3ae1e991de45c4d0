// The comparison the history dialog (zb-history-entry-dialog) shows: an item's current version against one of
// its earlier versions, as a pure function.

/** What the comparison needs of a version: name, tags and fields (name and value, compared by position). */
export interface Version {
  name: string;
  tags: readonly string[];
  fields: readonly { name: string; value: string }[];
}

/** "same": in both versions; "removed": only in the current one (struck through); "added": only in the entry (highlighted). */
export type TagChange = 'same' | 'removed' | 'added';

/** One part of a field row: the current text, struck through when `changed`, followed by `entry` when that is not null. */
export interface Part {
  current: string;
  changed: boolean;
  /** The entry's text shown after the struck current text; null when unchanged or when the entry has no such field. */
  entry: string | null;
}

export interface FieldComparison {
  name: Part;
  value: Part;
}

export interface HistoryComparison {
  name: Part;
  /** The current tags in their order, then the entry's own tags in theirs. */
  tags: { name: string; change: TagChange }[];
  /** One per current field, by position. */
  fields: FieldComparison[];
  /** The entry's fields beyond the current count (shown in bold with " (restore)"). */
  extraFields: { name: string; value: string }[];
}

function part(current: string, entry: string | undefined): Part {
  if (entry === undefined) return { current, changed: true, entry: null };
  if (entry === current) return { current, changed: false, entry: null };
  return { current, changed: true, entry };
}

/** Compares the current version of an item with an earlier one. */
export function compareVersions(current: Version, entry: Version): HistoryComparison {
  const entryTags = new Set(entry.tags);
  const currentTags = new Set(current.tags);
  const tags: HistoryComparison['tags'] = [
    ...current.tags.map((name) => ({ name, change: (entryTags.has(name) ? 'same' : 'removed') as TagChange })),
    ...entry.tags.filter((name) => !currentTags.has(name)).map((name) => ({ name, change: 'added' as TagChange })),
  ];
  const fields = current.fields.map((f, i) => {
    const old = entry.fields[i];
    return { name: part(f.name, old?.name), value: part(f.value, old?.value) };
  });
  const extraFields = entry.fields.slice(current.fields.length).map((f) => ({ name: f.name, value: f.value }));
  return { name: part(current.name, entry.name), tags, fields, extraFields };
}

/** Who made a version: "Name <e-mail>", only the e-mail when there is no name, or null for the user (shown as "You"). */
export function authorLabel(author: { name: string; email: string } | null): string | null {
  if (!author) return null;
  return author.name ? `${author.name} <${author.email}>` : author.email;
}
