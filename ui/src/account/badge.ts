// The user badge in the toolbar and the user menu that drops down from it.
import { firstWord, initialOf } from "./rules.ts";
import type { UserRecord } from "./state.ts";

const byId = (id: string) => document.getElementById(id);

/** Shows the badge for `user`: first name, the avatar picture or else the name's initial. */
export function showUserBadge(user: UserRecord): void {
  const name = typeof user.name === "string" ? user.name : "";
  const badgeName = byId("user-name-badge");
  if (badgeName) badgeName.textContent = firstWord(name);
  const menuName = byId("um-username");
  if (menuName) menuName.textContent = name;

  const avatar = byId("user-avatar");
  const initial = byId("user-initial");
  avatar?.querySelector("img")?.remove();
  if (typeof user.avatar === "string" && user.avatar !== "") {
    const picture = document.createElement("img");
    picture.alt = "";
    picture.src = user.avatar;
    avatar?.appendChild(picture);
    if (initial) initial.hidden = true;
  } else if (initial) {
    initial.hidden = false;
    initial.textContent = initialOf(name);
  }
  byId("user-badge")?.classList.add("show");
}

/** Hides the badge; it keeps what it showed until the next session replaces it. */
export function hideUserBadge(): void {
  byId("user-badge")?.classList.remove("show");
}

export function toggleUserMenu(): void {
  byId("user-menu")?.classList.toggle("open");
}

export function closeUserMenu(): void {
  byId("user-menu")?.classList.remove("open");
}

/**
 * Closes the menu on any click that lands neither in the badge nor in the menu, and once one of its
 * entries has done its work (this listener runs after the entry's own handler).
 */
export function connectUserMenuClosing(): void {
  document.addEventListener("click", (event) => {
    const target = event.target as Element | null;
    if (!target) return;
    const menu = byId("user-menu");
    if (menu?.contains(target)) {
      if (target.closest(".um-item")) closeUserMenu();
      return;
    }
    if (byId("user-badge")?.contains(target)) return;
    closeUserMenu();
  });
}
