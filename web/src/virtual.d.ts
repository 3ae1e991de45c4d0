// Modules made by the build (build.mjs).
declare module 'qv:icon-svgs' {
  /** SVG text of every Phosphor icon the icon table names, by Phosphor name. */
  const svgs: Record<string, string>;
  export default svgs;
}
declare module 'qv:fonts' {
  /** The @font-face rules of the embedded fonts. */
  const css: string;
  export default css;
}
