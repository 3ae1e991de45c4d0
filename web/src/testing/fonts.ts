// Stand-in for the build's font faces in tests.
export default '';
