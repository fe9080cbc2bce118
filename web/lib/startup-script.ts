import { SHELL_CHECK_EXPRESSION } from "./shell/bridge";

/**
 * Runs inline in every document before anything renders: applies the stored
 * theme (so there is no flash of the wrong one) and turns the splash on
 * inside the shell. Errors are ignored: the page works without either.
 */
export const STARTUP_SCRIPT = `(function(){try{var d=document.documentElement;var t=localStorage.getItem("theme");if(t==="dark"||((t===null||t==="system")&&window.matchMedia("(prefers-color-scheme: dark)").matches)){d.classList.add("dark")}if(${SHELL_CHECK_EXPRESSION}){d.classList.add("splash-enabled")}}catch(e){}})();`;
