// Stand-in for the build's inlined icons in tests.
const svgs: Record<string, string> = {};
export default svgs;
