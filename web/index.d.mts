// The types of the package as an ES module (textalk.mjs): those of index.d.ts.
import createTextalk = require("./index.js");

export type Text = createTextalk.Text;
export type Settings = createTextalk.Settings;
export type Textalk = createTextalk.Textalk;
export { createTextalk };
export default createTextalk;
