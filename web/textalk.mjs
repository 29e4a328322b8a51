// The package as an ES module: the same loader as textalk.js.
import createTextalk from "./textalk.js";

export default createTextalk;
export { createTextalk };
