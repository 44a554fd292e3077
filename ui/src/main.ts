// The designer's main program: loads every subsystem, then starts the main screen once.
import "./styles/base.css";
import "./account/index.ts";
import "./background/background.ts";
import "./templates/gallery.ts";

document.documentElement.dataset.ready = "1";
