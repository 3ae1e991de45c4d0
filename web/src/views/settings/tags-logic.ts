// The tag list of the settings as pure functions: the two lists shown and a move within one.
import type { AppSnapshot } from '../../bridge/snapshot';

export type TagEntry = AppSnapshot['tags'][number];

/** The 19 preset colours of the colour chooser. */
export const TAG_COLORS = [
  '#fc5c65', '#fd9644', '#fed330', '#26de81', '#2bcbba', '#eb3b5a', '#fa8231', '#f7b731', '#20bf6b', '#0fb9b1',
  '#45aaf2', '#4b7bec', '#a55eea', '#a5b1c2', '#778ca3', '#2d98da', '#3867d6', '#8854d0', '#4b6584',
] as const;

/** The listed and the unlisted tags, each in the account's order. */
export function tagLists(tags: readonly TagEntry[]): { listed: TagEntry[]; unlisted: TagEntry[] } {
  return { listed: tags.filter((t) => !t.unlisted), unlisted: tags.filter((t) => t.unlisted) };
}

/** The list with the named tag moved to take position `index` of the list as it was (before the tag then there). */
export function moveTag(list: readonly TagEntry[], name: string, index: number): TagEntry[] {
  const from = list.findIndex((t) => t.name === name);
  if (from < 0) return [...list];
  const out = list.filter((t) => t.name !== name);
  const to = Math.max(0, Math.min(index > from ? index - 1 : index, out.length));
  out.splice(to, 0, list[from]);
  return out;
}
