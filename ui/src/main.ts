// The designer's main program: loads every subsystem, then starts the main screen once.
import "./styles/fonts.css";
import "./styles/base.css";
import "./styles/controls.css";
import { startDesigner } from "./shell/startup.ts";
import "./account/index.ts";
import "./background/background.ts";
import "./templates/gallery.ts";
import "./templates/wizard.ts";
import "./import/dialog.ts";
import "./content/next-serie.ts";
import "./editing/index.ts";
import "./output/export.ts";
import "./output/print.ts";
import "./repeat/dialog.ts";
import "./projects/index.ts";
import "./consent/consent.ts";

startDesigner();

document.documentElement.dataset.ready = "1";
